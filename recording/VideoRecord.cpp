/*
 * Records the rendered picture and the sound into one MP4. StartRecording settles the file name,
 * keeps the thumbnail as JPEG bytes in memory, then builds the recorder and the two inputs that
 * feed it. From there a recording ends in one of two ways: the recorder's completion callback
 * starts a routine that stores the thumbnail and passes the path to RecordingFlow, or an error
 * reaches recordingFailed, which discards everything. Both ways put back the screen size read in
 * awake.
 */
#include "recording/VideoRecord.h"

#include <ctime>
#include <filesystem>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/DataFolders.h"
#include "engine/Assets.h"
#include "engine/ImageConversion.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/window/UiSystem.h"
#include "platform/AtomicFile.h"
#include "platform/Toast.h"
#include "recording/RecordingFlow.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kStoredToast = "Your Video is Stored on Gallery.";
constexpr const char* kFailedToast = "Your video could not be saved. Please Try Again...";
}  // namespace

void VideoRecord::reflect(eng::TypeBuilder<VideoRecord>& t) {
    t.field("videoWidth", &VideoRecord::videoWidth)
        .field("videoHeight", &VideoRecord::videoHeight)
        .field("_listner", &VideoRecord::_listner)
        .field("renderCam", &VideoRecord::renderCam)
        .method("StopRecording", &VideoRecord::StopRecording);
}

std::string VideoRecord::fileNameAt(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    // For a time before the epoch the remainder is negative, and the last format argument shifts
    // it back into 0 to 999: -1 becomes 999.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 07:08:09.045 gives
    // Glimmora_2024_03_05_07_08_09_045.mp4.
    return fmt::format("Glimmora_{:04}_{:02}_{:02}_{:02}_{:02}_{:02}_{:03}.mp4", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis < 0 ? millis + 1000 : millis);
}

std::string VideoRecord::thumbnailNameOf(const std::string& videoFileName) {
    const std::string ext = ".mp4";
    if (videoFileName.size() >= ext.size() && videoFileName.ends_with(ext))
        return videoFileName.substr(0, videoFileName.size() - ext.size()) + ".jpg";
    // The comparison is case-sensitive, so a.mp4 becomes a.jpg but a.MP4 becomes a.MP4.jpg.
    return videoFileName + ".jpg";
}

void VideoRecord::awake() {
    // The first component to wake keeps the static reference; a later one does not replace it.
    if (!_instance) _instance = eng::Ref<VideoRecord>(this);
    screenX = eng::Screen::width();
    screenY = eng::Screen::height();
}

void VideoRecord::StartRecording(std::shared_ptr<eng::Texture2D> _texture) {
    RecordingFlow* flow = RecordingFlow::instance();
    // An empty string covers a missing flow as well as an unset outputFolder; the try block below
    // turns it into an ordinary recording failure.
    recordingDirectory = flow && flow->outputFolder ? flow->outputFolder() : std::string();
    // Two recordings started within one millisecond would get one name: the later waits its turn
    // on the clock rather than replace the earlier's file.
    auto now = std::chrono::system_clock::now();
    recordingFilename = fileNameAt(now);
    while (fs::exists(fs::path(recordingDirectory) / recordingFilename)) {
        now += std::chrono::milliseconds(1);
        // The whole name is rebuilt, so a step past 09_999 carries over to 10_000.
        recordingFilename = fileNameAt(now);
    }
    // The parts are joined as plain strings, so any separator must already be in the first two.
    VideoThumbnail = Const::appDataStorePath + DataFolders::kVideoThumbnail + thumbnailNameOf(recordingFilename);
    // Without this, a picture left from an earlier recording could be stored beside this video
    // when there is no texture or encoding fails.
    thumbnailJpeg_.clear();
    if (_texture) {
        try {
            thumbnailJpeg_ = eng::ImageConversion::encodeToJpg(*_texture);
        } catch (const std::exception& e) {
            spdlog::warn("recording: no thumbnail ({})", e.what());
        }
    } else {
        spdlog::info("recording: the first photo slot holds no picture; the video gets no thumbnail");
    }
    videoPath = (fs::path(recordingDirectory) / recordingFilename).string();
    failureShown_ = false;

    try {
        if (recordingDirectory.empty()) throw std::runtime_error("no public output folder");
        eng::MediaRecorderSettings settings;  // the engine's output rate and speaker mode
        settings.path = videoPath;
        settings.width = videoWidth;
        settings.height = videoHeight;
        settings.frameRate = 30;
        settings.videoBitrate = 5'909'760;
        settings.keyFrameIntervalSeconds = 3;
        auto clock = std::make_shared<eng::RecordingClock>();
        const eng::Ref<VideoRecord> self(this);
        // The recorder comes first because both inputs take a reference to it. The two inputs
        // share one clock.
        videoRecorder = std::make_unique<eng::MediaRecorder>(
            settings,
            [self](const std::string& path) {
                if (VideoRecord* record = self.get()) record->startCompletion(path);
            },
            [self](const std::string& error) {
                if (VideoRecord* record = self.get()) record->recordingFailed(error);
            });
        eng::UiSystem* ui = eng::UiSystem::current();
        if (!ui) throw std::logic_error("nothing renders the picture");
        cameraInput = std::make_unique<eng::CameraInput>(*videoRecorder, clock, *ui);
        audioInput = std::make_unique<eng::AudioInput>(*videoRecorder, clock, _listner.get());
    } catch (const std::exception& e) {
        // The recorder may already exist here without its inputs; recordingFailed copes with any
        // half-built state. The return keeps playFromStart from running.
        recordingFailed(e.what());
        return;
    }
    spdlog::info("recording {} ({} x {})", videoPath, videoWidth, videoHeight);
    if (flow && flow->hooks.playFromStart) flow->hooks.playFromStart();
}

// Call this before resetting the recorder, since the inputs were built on a reference to it.
// Inputs that were not made yet are simply null.
void VideoRecord::dropInputs() {
    audioInput.reset();
    cameraInput.reset();
}

// A second call finds null pointers and does nothing. isRecording() turns false here, while
// videoPath stays set until the completion routine clears it.
void VideoRecord::StopRecording() {
    if (audioInput) audioInput->dispose();
    audioInput.reset();
    if (cameraInput) cameraInput->dispose();
    cameraInput.reset();
    if (videoRecorder) videoRecorder->dispose();  // finishes the file; completion follows
    videoRecorder.reset();
}

// A recorder whose encoder has failed takes nothing more: end the recording now rather than
// when the music ends.
void VideoRecord::update() {
    // recordingFailed resets the recorder, so one failure is handled once and not again in each
    // later frame.
    if (videoRecorder && videoRecorder->failed()) recordingFailed(videoRecorder->failure());
}

void VideoRecord::recordingFailed(const std::string& error) {
    // Logged first, while videoPath and the recorder that may own the error text still exist.
    spdlog::error("recording {} failed: {}", videoPath.empty() ? std::string("(no file)") : videoPath, error);
    dropInputs();
    videoRecorder.reset();  // abandoned: its temporary file goes, no completion comes
    thumbnailJpeg_.clear();
    videoPath.clear();
    eng::Screen::setResolution(screenX, screenY);
    if (!failureShown_) platform::Toast::show(kFailedToast, true);
    failureShown_ = true;
    if (RecordingFlow* flow = RecordingFlow::instance()) flow->recordingFailed();
}

void VideoRecord::startCompletion(std::string path) {
    startRoutine(completion(std::move(path)), "recording completion");
}

// The path is taken by value because the coroutine outlives its caller across the waits.
eng::Routine VideoRecord::completion(std::string path) {
    // The video is complete: now its thumbnail may appear.
    if (!thumbnailJpeg_.empty() && !VideoThumbnail.empty()) {
        try {
            platform::writeFileAtomically(
                VideoThumbnail,
                std::string_view(reinterpret_cast<const char*>(thumbnailJpeg_.data()), thumbnailJpeg_.size()));
        } catch (const std::exception& e) {
            spdlog::warn("recording: thumbnail not written: {}", e.what());
        }
    }
    // Emptied so that a later completion, such as one started by OnReplay, does not write the
    // thumbnail again.
    thumbnailJpeg_.clear();
    eng::Screen::setResolution(screenX, screenY);
    co_await eng::WaitForSeconds{1};

    if (RecordingFlow* flow = RecordingFlow::instance()) flow->setPreviewContainer(path);
    platform::Toast::show(kStoredToast, true);
    videoPath.clear();
    if (eng::AudioListener* listener = _listner.get()) listener->gameObject()->setActive(false);
    co_await eng::EndOfFrame{};
    eng::Assets::unloadUnused();
    eng::Assets::collectGarbage();
}

void VideoRecord::onDestroy() {
    // Closed during a recording: the unfinished file is abandoned (its temporary removed).
    dropInputs();
    videoRecorder.reset();
    // A second component that goes away must not clear the reference to the first.
    if (_instance.get() == this) _instance.reset();
}
