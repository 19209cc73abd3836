#pragma once
// The template preview screen: plays a template's sample video once it has downloaded, with a
// control panel that fades in on a tap and fades out 2.5 s after the last show.
//
// The download flow stores the file's absolute path in mediaPlayer's mediaPath and calls
// setupVideoPlayer(); loadingScreen stays up until the first frame is on screen, so a video that
// cannot be opened leaves the loading screen showing. The panel's two fade states,
// "canvasGroupFadingIn" and "canvasGroupFadingOut", move panelGroup's alpha to 1 or 0 over
// fadeSeconds while the fader is enabled; setupVideoControlPanel() switches the fader off.
// The first screen created is instance(); the control panel finds the player through it.
// At the video's end replayBtn offers to play it again from its start; the screen's template
// button reads "Install" or "Open" as the previewed template is on the device or not (what the
// button does is bound in the scene).

#include <string>

#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

class VideoPreviewScreen : public eng::Component {
    GLIMMORA_COMPONENT(VideoPreviewScreen)
public:
    static constexpr double kPanelHideDelaySeconds = 2.5;
    static constexpr const char* kFadeInState = "canvasGroupFadingIn";
    static constexpr const char* kFadeOutState = "canvasGroupFadingOut";
    static constexpr const char* kInstallTemplate = "Install";
    static constexpr const char* kOpenTemplate = "Open";

    eng::Ref<eng::MediaPlayer> mediaPlayer;
    eng::Ref<eng::GameObject> loadingScreen;
    eng::Ref<eng::GameObject> mediaPlayerScreen;     // the video area
    eng::Ref<eng::GameObject> previewControlScreen;  // the control panel
    eng::Ref<eng::CanvasGroup> panelGroup;           // the panel's canvas group, faded in and out
    float fadeSeconds = 0.25f;
    eng::Ref<eng::GameObject> playBtn, pauseBtn;
    eng::Ref<eng::Text> templateTitle;        // the name of the template being previewed
    eng::Ref<eng::GameObject> replayBtn;      // shown once the video has played to its end
    eng::Ref<eng::Text> templateActionLabel;  // the template button's label

    static VideoPreviewScreen* instance() { return instance_; }

    // Shows the previewed template's name, set by the item that opens the preview.
    // A bracketed tag of the catalog's name ("[New] Party") is left out.
    void setTitle(const std::string& name);
    // Labels the template button for a template on the device (open it) or not (install it).
    void showTemplateAction(bool installed);

    // Shows the loading overlay, which stays until the first frame of the next video.
    void showLoadingScreen();
    void setupVideoPlayer();
    void activateControlInPanel();
    void activateControlOutPanel();
    void playVideo();
    void pauseVideo();
    void setupVideoControlPanel();  // switches the panel fader off
    void onbackBtnClick();
    // The player's events, registered by the control panel.
    void VideoEvent(eng::MediaPlayer& player, platform::VideoEvent kind, platform::VideoError error);

    // The fade state last played ("" before any), and whether the fader runs.
    const std::string& panelState() const { return panelState_; }
    bool faderEnabled() const { return faderEnabled_; }

    void awake() override;
    void update() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<VideoPreviewScreen>& t) {
        t.field("mediaPlayer", &VideoPreviewScreen::mediaPlayer)
            .field("loadingScreen", &VideoPreviewScreen::loadingScreen)
            .field("mediaPlayerScreen", &VideoPreviewScreen::mediaPlayerScreen)
            .field("previewControlScreen", &VideoPreviewScreen::previewControlScreen)
            .field("panelGroup", &VideoPreviewScreen::panelGroup)
            .field("fadeSeconds", &VideoPreviewScreen::fadeSeconds)
            .field("playBtn", &VideoPreviewScreen::playBtn)
            .field("pauseBtn", &VideoPreviewScreen::pauseBtn)
            .field("templateTitle", &VideoPreviewScreen::templateTitle)
            .field("replayBtn", &VideoPreviewScreen::replayBtn)
            .field("templateActionLabel", &VideoPreviewScreen::templateActionLabel)
            .method("setupVideoPlayer", &VideoPreviewScreen::setupVideoPlayer)
            .method("activateControlInPanel", &VideoPreviewScreen::activateControlInPanel)
            .method("activateControlOutPanel", &VideoPreviewScreen::activateControlOutPanel)
            .method("playVideo", &VideoPreviewScreen::playVideo)
            .method("pauseVideo", &VideoPreviewScreen::pauseVideo)
            .method("setupVideoControlPanel", &VideoPreviewScreen::setupVideoControlPanel)
            .method("onbackBtnClick", &VideoPreviewScreen::onbackBtnClick);
    }

private:
    void startHideTimer();
    eng::Routine hideAfterDelay();
    void playFadeState(const char* state);
    void showPlaying(bool playing);

    static inline VideoPreviewScreen* instance_ = nullptr;
    eng::RoutineHandle hideTimer_;
    std::string panelState_;
    bool faderEnabled_ = true;
    bool finished_ = false;  // the video played to its end; a play starts it again
};
