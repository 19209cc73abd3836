/*
 * Carries a save through two routines run by the host component: recordingStart switches to the
 * render view and starts the recorder, finishing stops it and restores the editor. The shared flag
 * isStartRecord ties them together: it turns away a second start, lets finishing tear down only
 * once, and tells recordingFailed which state it finds. The sibling indices noted on the way into
 * the render view are what moveBack uses on the way out.
 */
#include "recording/RecordingFlow.h"

#include <spdlog/spdlog.h>

#include "engine/Assets.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "recording/VideoRecord.h"

namespace {
void call(const std::function<void()>& hook) {
    if (hook) hook();
}
void setActive(const eng::Ref<eng::GameObject>& object, bool active) {
    if (eng::GameObject* o = object.get()) o->setActive(active);
}
}  // namespace

RecordingFlow::RecordingFlow(eng::Component& host, RecordingView view) : host_(host), view_(view) {}

void RecordingFlow::registerInstance() {
    registered_ = this;
    // instance() tests this reference before it returns the plain pointer, so the flow is no
    // longer handed out once its host is gone.
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void RecordingFlow::onSaveVideoBtnClicl() {
    call(hooks.stopPlayback);
    onRenderVideo();
}

void RecordingFlow::onRenderVideo() {
    if (isStartRecord) return;  // a second tap while the render view is being set up
    call(hooks.stopPlayback);
    host_.startRoutine(recordingStart(), "recording start");
}

void RecordingFlow::moveIntoRenderView() {
    if (!view_.videoRenderAreaParent) return;
    // Both places first: moving one shifts the other's index when they share a parent.
    eng::GameObject* black = view_.outerVideoBlack.get();
    eng::GameObject* area = view_.VideoArea.get();
    if (black) blackIndex_ = black->siblingIndex();
    if (area) areaIndex_ = area->siblingIndex();
    if (black) black->setParent(view_.videoRenderAreaParent.get(), false);
    if (area) area->setParent(view_.videoRenderAreaParent.get(), false);
}

void RecordingFlow::moveBack() {
    const auto put = [](eng::GameObject* o, const eng::Ref<eng::GameObject>& parent, std::size_t index) {
        if (!o || !parent) return;
        o->setParent(parent.get(), false);
        o->setSiblingIndex(index);
    };
    // The lower place first, so that the higher one counts it.
    eng::GameObject* black = view_.outerVideoBlack.get();
    eng::GameObject* area = view_.VideoArea.get();
    // Say both share a parent, with the backdrop at 2 and the area at 3. Backdrop first restores
    // both; area first would put it at 3 and then push it to 4 when the backdrop goes in at 2.
    if (blackIndex_ <= areaIndex_) {
        put(black, view_.outerBgOriginalParent, blackIndex_);
        put(area, view_.videoAreaOriginalParent, areaIndex_);
    } else {
        put(area, view_.videoAreaOriginalParent, areaIndex_);
        put(black, view_.outerBgOriginalParent, blackIndex_);
    }
}

void RecordingFlow::showRenderView(bool shown) {
    setActive(view_.videoRendering, shown);
    setActive(view_.videoEditing, !shown);
    setActive(view_.renderCamObjct, shown);
    setActive(view_.uiCam, !shown);
    setActive(view_.infoArea, shown);
}

eng::Routine RecordingFlow::recordingStart() {
    eng::Screen::setResolution(720, 1280);
    call(hooks.prepareTemplate);
    setActive(view_.SaveVideoPopup, false);
    // Set before the wait below, so that a tap during it is turned away and DefaultAudio does not
    // report the music stopped by prepareTemplate as an ordinary stop.
    isStartRecord = true;
    moveIntoRenderView();
    setActive(view_.loadingScreen, false);
    showRenderView(true);
    // Lets a frame end with the render view active before the photo is fetched and the recorder
    // starts.
    co_await eng::EndOfFrame{};

    std::shared_ptr<eng::Texture2D> picture = hooks.firstPhoto ? hooks.firstPhoto() : nullptr;
    VideoRecord* recorder = VideoRecord::_instance.get();
    if (!recorder) {
        spdlog::error("recording: the scene has no recording component");
        recordingFailed();
        co_return;
    }
    recorder->StartRecording(std::move(picture));
}

void RecordingFlow::onStartRecordAfterSetup() {
    setActive(view_.loadingScreen, false);
    showRenderView(true);
    call(hooks.restartTemplateClip);
}

void RecordingFlow::stopVideo() { host_.startRoutine(finishing(), "recording finish"); }

eng::Routine RecordingFlow::finishing() {
    // After a failure or an earlier finish the flag is down, and the template and view are left
    // alone.
    if (isStartRecord) {
        if (VideoRecord* recorder = VideoRecord::_instance.get()) recorder->StopRecording();
        moveBack();
        call(hooks.destroyTemplate);
        showRenderView(false);
        eng::Assets::unloadUnused();
        eng::Assets::collectGarbage();
        isStartRecord = false;
    }
    co_await eng::WaitForSeconds{0.5};
}

void RecordingFlow::setPreviewContainer(std::string videoPath) {
    videoStored.raise(videoPath);
    call(hooks.closeEditor);
}

void RecordingFlow::recordingFailed() {
    if (!isStartRecord) {
        // The finishing routine has released the template already.
        call(hooks.closeEditor);
        return;
    }
    moveBack();
    showRenderView(false);
    // Lets onRenderVideo accept the next save, and keeps a finishing routine that starts later
    // from destroying the template.
    isStartRecord = false;
    call(hooks.stopPlayback);
}
