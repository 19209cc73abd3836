#include "editor/MusicSwitch.h"

#include <spdlog/spdlog.h>

#include "editor/PhotoLooks.h"
#include "editor/VideoEditor.h"
#include "engine/animation/Animation.h"
#include "engine/media/AudioClipRequest.h"
#include "platform/Toast.h"

// The panel and the bar are kept as references to the caller's own Refs, so a later assignment
// there is seen here; both Refs, the host, the state and the editor must outlive this object.
MusicSwitch::MusicSwitch(eng::Component& host, EditorState& state, VideoEditor& editor,
                         eng::Ref<eng::GameObject>& musicPanel, eng::Ref<eng::GameObject>& bottomBar)
    : host_(host), s_(state), editor_(editor), musicPanel_(musicPanel), bottomBar_(bottomBar) {}

void MusicSwitch::setNewAudioLyrics(std::string new_lyrics_path, std::string new_audio_path,
                                    std::shared_ptr<eng::AudioClip> window, float windowStart) {
    if (!s_.currentAssetBundleObject || editor_.isOpening()) {
        spdlog::warn("music {} not used: no template is open", new_audio_path);
        return;
    }
    editor_.stopAllVideoActivity();
    // A second choice made while the first still loads replaces it.
    switching_.stop();
    switching_ = host_.startRoutine(
        switchMusic(std::move(new_lyrics_path), std::move(new_audio_path), std::move(window), windowStart),
        "music switch");
}

eng::Routine MusicSwitch::switchMusic(std::string lyricsPath, std::string audioPath,
                                      std::shared_ptr<eng::AudioClip> window, float windowStart) {
    auto clip = std::move(window);
    if (!clip) {
        auto request = eng::AudioClipRequest::load("file://" + audioPath);
        co_await request;
        clip = request->clip();
        if (!request->error().empty() || !clip) {
            spdlog::error("music {} cannot be used: {}; the template keeps its music", audioPath, request->error());
            platform::Toast::show(kSwitchFailed);
            if (s_.currentAssetBundleObject) editor_.playMusicPlayer();
            co_return;
        }
    }
    // Closed meanwhile: the new clip has nowhere to go.
    if (!s_.currentAssetBundleObject) co_return;

    const auto previous = s_.videoAudioClip;
    s_.videoAudioClip = clip;
    if (auto* source = s_.video_audioSource.get()) source->setClip(clip);
    if (previous) previous->destroy();

    // The new music's start in the lyrics' timing: a new track's lyrics start at its window (0
    // for the whole track); the current lyrics, kept, move on by the window's start.
    const float lyricsStart = lyricsPath.empty() ? s_.lyricsStart + windowStart : windowStart;
    if (!lyricsPath.empty()) {
        s_.lyrics_path = lyricsPath;
        if (auto* lyrics = s_._lyrics.get()) {
            bool answered = false;
            lyrics->setDetailsButtons(lyricsPath, [this, &answered](bool loaded) {
                s_.isDone1 = loaded;
                answered = true;
            });
            co_await eng::WaitUntil{[this, &answered] { return answered || !s_._lyrics; }};
            if (!s_.isDone1) spdlog::warn("the lyrics {} did not load; the template plays without them", lyricsPath);
        }
    }
    // A window's lyrics start where the window does (in the new track, or in the music the
    // current lines are timed to).
    if (auto* lyrics = s_._lyrics.get(); lyrics && windowStart > 0) startLinesAt(lyrics->lyricals, windowStart);
    s_.lyricsStart = lyricsStart;
    co_await eng::EndOfFrame{};

    // The template's animation ends together with the new music.
    if (auto* animator = s_.videoAnimator.get())
        if (auto played = VideoEditor::getAnimatorClipInfo(animator); played && clip->length() > 0)
            animator->speed = played->length == clip->length() ? 1.0f : played->length / clip->length();
    // So does the photo layer's transition, authored for a fixed length.
    if (auto* layer = s_.mainAnimator.get(); layer && clip->length() > 0)
        if (auto* state = layer->state(s_.currentTransitionName))
            state->speed = PhotoLooks::kTransitionSeconds / clip->length();

    if (auto* bar = bottomBar_.get()) bar->setActive(true);
    if (auto* panel = musicPanel_.get()) panel->setActive(false);
    spdlog::info("the template plays {} with lyrics {}", audioPath, s_.lyrics_path);
    editor_.playMusicPlayer();
}
