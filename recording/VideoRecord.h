#pragma once
// The recording component of the editor scene: drives the engine's MP4 recorder with the
// rendered frames and the mixed sound, names the file and its thumbnail, and on completion hands
// the video over to the recording flow.
//
// The file is written under a hidden temporary name in the output folder and renamed when it is
// complete, so a recording that is killed or fails leaves nothing that counts as a video; the
// thumbnail is taken from the first photo when the recording starts and written only once the
// video is complete. A failure (the file cannot be made, the disk fills, the encoder stops) ends
// the recording at once, shows a toast and leaves neither file behind.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/AudioInput.h"
#include "engine/media/AudioListener.h"
#include "engine/media/CameraInput.h"
#include "engine/media/MediaRecorder.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"

class VideoRecord : public eng::Component {
    GLIMMORA_COMPONENT(VideoRecord)
public:
    static inline eng::Ref<VideoRecord> _instance;
    // Full path of the file being recorded; empty when no recording is being finished.
    static inline std::string videoPath;

    // The encoded picture's size (the scene sets 720 × 1280). A rendered frame of another shape
    // is letterboxed into it, never stretched.
    int videoWidth = 1280;
    int videoHeight = 720;
    // The ears whose mix is recorded, and the object whose rendered picture is recorded (the
    // render view: the engine records the frame it renders).
    eng::Ref<eng::AudioListener> _listner;
    eng::Ref<eng::GameObject> renderCam;

    std::string recordingDirectory;  // the public output folder
    std::string VideoThumbnail;      // full path of the current recording's thumbnail
    std::string recordingFilename;   // file name of the current recording
    int screenX = 0, screenY = 0;    // the screen size when the component was created

    std::unique_ptr<eng::MediaRecorder> videoRecorder;
    std::unique_ptr<eng::CameraInput> cameraInput;
    std::unique_ptr<eng::AudioInput> audioInput;

    // "Glimmora_yyyy_MM_dd_HH_mm_ss_fff.mp4" of a local time.
    static std::string fileNameAt(std::chrono::system_clock::time_point when);
    // The thumbnail's file name of a video file name: ".mp4" replaced by ".jpg".
    static std::string thumbnailNameOf(const std::string& videoFileName);

    // Starts a recording; `_texture` is the thumbnail picture (none: no thumbnail). A recording
    // that cannot start shows the failure toast and ends the flow's recording state.
    void StartRecording(std::shared_ptr<eng::Texture2D> _texture);
    // Stops the inputs and finishes the file (completion follows on the main thread).
    void StopRecording();
    // Both start the completion routine for `path` as the recorder's completion does.
    void OnReplay(std::string path) { startCompletion(std::move(path)); }
    void onVideoRecord(std::string path) { startCompletion(std::move(path)); }

    bool isRecording() const { return static_cast<bool>(videoRecorder); }

    void awake() override;
    void update() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<VideoRecord>& t);

private:
    void startCompletion(std::string path);
    eng::Routine completion(std::string path);
    void recordingFailed(const std::string& error);
    void dropInputs();

    std::vector<std::uint8_t> thumbnailJpeg_;  // written beside the data when the video is complete
    bool failureShown_ = false;
};
