#include "editor/ThemeSwitch.h"

#include <memory>

#include <spdlog/spdlog.h>

#include "editor/MusicSwitch.h"
#include "editor/VideoEditor.h"
#include "engine/Scene.h"

ThemeSwitch::ThemeSwitch(eng::Component& host, EditorState& state, VideoEditor& editor)
    : host_(host), s_(state), editor_(editor) {}

void ThemeSwitch::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void ThemeSwitch::setNewLyricsTheme(eng::GameObject* newEffect, eng::GameObject* newParent, bool, bool isLyrics,
                                    std::function<void()> onPlaced) {
    if (!newEffect) return;
    eng::GameObject* parent = isLyrics ? newParent : s_.veltoassetBundleParent.get();
    if (!parent) {
        spdlog::warn("theme {} not applied: the editor has no place for it", newEffect->name);
        return;
    }
    // The lyric block that played so far stops showing its lines before the new one comes.
    if (auto* lyrics = s_._lyrics.get()) lyrics->stopLyrics();
    if (parent->childCount() > 0) {
        eng::GameObject* previous = parent->child(0);
        if (!isLyrics && previous == s_.currentAssetBundleObject.get()) s_.currentAssetBundleObject = {};
        parent->scene()->destroyImmediate(previous);
    }
    host_.startRoutine(
        place(eng::Ref<eng::GameObject>(newEffect), eng::Ref<eng::GameObject>(parent), isLyrics, std::move(onPlaced)),
        "theme switch");
}

eng::Routine ThemeSwitch::place(eng::Ref<eng::GameObject> effect, eng::Ref<eng::GameObject> parent, bool isLyrics,
                                std::function<void()> onPlaced) {
    auto* original = effect.get();
    auto* holder = parent.get();
    if (!original || !holder) co_return;
    eng::GameObject* object = host_.scene()->instantiate(*original, holder);
    object->name = original->name;
    object->setActive(true);
    object->transform.localScale = {1, 1, 1};
    eng::Ref<eng::GameObject> placed(object);
    // The copy's components start (they read their clips and controllers) before it is read.
    co_await eng::NextFrame{};
    if (!placed) co_return;
    // A lyrics theme brings the lyric block; a magic theme brings its own only while no lyrics
    // theme is shown, so that a chosen lyrics look stays.
    auto* lyrics = object->getComponent<LyricalSync>();
    if (lyrics && (isLyrics || !s_._lyrics || !s_._lyrics->gameObject()->activeInHierarchy())) {
        s_._lyrics = eng::Ref<LyricalSync>(lyrics);
        auto answered = std::make_shared<bool>(false);
        lyrics->setDetailsButtons(s_.lyrics_path, [this, answered](bool loaded) {
            s_.isDone1 = loaded;
            *answered = true;
        });
        co_await eng::WaitUntil{[answered, placed] { return *answered || !placed; }};
        if (!placed) co_return;
        // Music trimmed to a window: the lines start where the window does.
        if (s_.lyricsStart > 0) MusicSwitch::startLinesAt(lyrics->lyricals, s_.lyricsStart);
    }
    co_await eng::EndOfFrame{};
    // The template's clip stays the one playback restarts when a lyrics theme comes: the lyric
    // block's own animator is driven by its lyric timing.
    if (!isLyrics) {
        s_.videoAnimator = eng::Ref<eng::Animator>(object->getComponent<eng::Animator>());
        s_.m_ClipName.clear();
        if (auto* animator = s_.videoAnimator.get()) {
            if (auto clip = VideoEditor::getAnimatorClipInfo(animator)) {
                s_.m_ClipName = clip->name;
                const float music = s_.videoAudioClip ? s_.videoAudioClip->length() : 0.0f;
                if (music > 0 && clip->length != music) animator->speed = clip->length / music;
            }
        }
        s_.currentAssetBundleObject = placed;
        // The theme is the template object now: its beat colours drive the overlay.
        editor_.takeOverlayColors(object);
    }
    if (onPlaced) onPlaced();
    editor_.playMusicPlayer();
}
