#pragma once
// Keeps the editor in step with a video played inside it: the video's start plays the editor's
// music, hides the play button and restarts the template's animation state; its end stops the
// editor (ending a recording, as the music's end does), stops the music and shows the play
// button; the editor's play and pause controls drive the editor's playback.
//
// The editor belongs to the main controller, which this folder does not reach: the controller
// lends what is needed through `editor` when it registers itself; anything it leaves unset is
// skipped. The template's animator and state name are taken from it when this component is
// enabled, and kept while a recording runs.

#include <functional>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/media/AudioSource.h"
#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"

class MediaPlayerControler : public eng::Component {
    GLIMMORA_COMPONENT(MediaPlayerControler)
public:
    struct Editor {
        std::function<void()> playMusicPlayer, stopAllVideoActivity, stopVideo;
        std::function<void(bool)> BUTTON_PlayPause;
        std::function<bool()> isStartRecord;
        std::function<eng::Ref<eng::Animator>()> videoAnimator;
        std::function<std::string()> m_ClipName;
    };
    static inline Editor editor;

    eng::Ref<eng::MediaPlayer> mediaPlayer;
    eng::Ref<eng::AudioSource> audSource;
    eng::Ref<eng::GameObject> playBtn;
    eng::Ref<eng::Animator> videoAnimator;
    std::string m_ClipName;

    void playVideo();
    void pauseVideo();

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<MediaPlayerControler>& t) {
        t.field("mediaPlayer", &MediaPlayerControler::mediaPlayer)
            .field("audSource", &MediaPlayerControler::audSource)
            .field("playBtn", &MediaPlayerControler::playBtn)
            .method("playVideo", &MediaPlayerControler::playVideo)
            .method("pauseVideo", &MediaPlayerControler::pauseVideo);
    }

private:
    void onVideoEvent(platform::VideoEvent kind);
    void forget();

    eng::Subscription playerEvents_;
};
