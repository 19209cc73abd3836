#pragma once
// The save flow of the main controller: switching to the render view, starting the recording
// with playback from the beginning, finishing it when the music ends, and handing the finished
// video over. The controller (app/) owns one and forwards its methods of the same names; what
// the flow needs of the editor (stopping and starting playback, the first photo, closing) and
// what it tells the creations screen are hooks and events that the app wires.

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "themes/EditorEvents.h"

// The scene objects the flow moves, shows and hides; references into the controller's fields.
struct RecordingView {
    eng::Ref<eng::GameObject>& SaveVideoPopup;
    eng::Ref<eng::GameObject>& outerVideoBlack;  // the video area's black backdrop
    eng::Ref<eng::GameObject>& VideoArea;
    eng::Ref<eng::GameObject>& videoRenderAreaParent;  // their parent in the render view
    eng::Ref<eng::GameObject>& outerBgOriginalParent;  // and their parents in the editor
    eng::Ref<eng::GameObject>& videoAreaOriginalParent;
    eng::Ref<eng::GameObject>& videoRendering;  // the render view
    eng::Ref<eng::GameObject>& videoEditing;    // the editor's controls
    eng::Ref<eng::GameObject>& renderCamObjct;
    eng::Ref<eng::GameObject>& uiCam;
    eng::Ref<eng::GameObject>& infoArea;
    eng::Ref<eng::GameObject>& loadingScreen;
};

// What the editor does for the flow. Unset hooks do nothing (a scene without an editor).
struct RecordingHooks {
    std::function<void()> stopPlayback;         // stop the editor's playback
    std::function<void()> prepareTemplate;      // animator off, lyrics and animations stopped, music stopped
    std::function<void()> playFromStart;        // the editor's playback from the beginning
    std::function<void()> restartTemplateClip;  // the template's clip from its start
    std::function<void()> destroyTemplate;      // the template object and the music clip, at once
    std::function<void()> closeEditor;          // the editor's back button: releases the open template
    std::function<std::shared_ptr<eng::Texture2D>()> firstPhoto;  // the first slot's first image
};

class RecordingFlow {
public:
    RecordingFlow(eng::Component& host, RecordingView view);
    RecordingFlow(const RecordingFlow&) = delete;
    RecordingFlow& operator=(const RecordingFlow&) = delete;

    // The flow of the registered main controller; null while none is registered or alive.
    static RecordingFlow* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();

    // True from the start of a recording until its render view is torn down: the editor's flag,
    // which template components read too.
    bool& isStartRecord = EditorEvents::isStartRecord;
    RecordingHooks hooks;
    // The public output folder (ending in "/"), where videos go; the app's folder table names it.
    std::function<std::string()> outputFolder;

    // The save button: stops playback and starts the save.
    void onSaveVideoBtnClicl();
    // Stops playback and starts the recording routine.
    void onRenderVideo();
    // Starts the finishing routine (the music-end watcher calls it when the music stops).
    void stopVideo();
    // Switches to the render view and restarts the template clip from its start.
    void onStartRecordAfterSetup();
    // Hands a finished video to the creations screen and closes the editor.
    void setPreviewContainer(std::string videoPath);
    // A recording that failed. While the render view shows, the flow returns to the editor with
    // its template as it was (playback stopped), so that the user may save again; after the
    // finishing routine has released the template, the editor closes.
    void recordingFailed();

    // Raised with the path of a finished video before the editor closes (the creations screen
    // lists it and shows itself).
    eng::Event<std::string> videoStored;
    // Raised when the music stops outside a recording (the editor stops and pauses its effects).
    eng::Event<> musicStopped;

private:
    eng::Routine recordingStart();
    eng::Routine finishing();
    void showRenderView(bool shown);
    // The video area and its backdrop into the render view and back, keeping their local
    // placement and, back in the editor, their place among their siblings (the drawing order).
    void moveIntoRenderView();
    void moveBack();

    eng::Component& host_;
    RecordingView view_;
    std::size_t blackIndex_ = 0, areaIndex_ = 0;
    static inline RecordingFlow* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
