#pragma once
// The editor's side of a theme switch, as a part of the main controller: a lyrics theme takes the
// place of the lyric block in the lyrics theme holder, a magic theme takes the place of the
// template object under the template anchor. The theme object handed in stays with its button;
// the editor places its own copy, feeds it the open template's lyrics, times its animation to the
// music and restarts playback. The photos (the photo layer beneath the template), the music and
// the stored name are the editor's, so they stay as they were.

#include <functional>
#include <string>

#include "editor/EditorState.h"
#include "engine/Component.h"
#include "engine/Routine.h"

class VideoEditor;

class ThemeSwitch {
public:
    // Routines run on host.
    ThemeSwitch(eng::Component& host, EditorState& state, VideoEditor& editor);
    ThemeSwitch(const ThemeSwitch&) = delete;
    ThemeSwitch& operator=(const ThemeSwitch&) = delete;

    // The switch of the registered main controller; null while none is registered or alive.
    static ThemeSwitch* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();
    // The open template's lyrics file; empty when its music has none.
    const std::string& lyricsPath() const { return s_.lyrics_path; }

    // Lyrics theme (isLyrics): newParent is the holder; its previous block goes at once. Magic
    // theme: newParent is null and the template anchor's child goes at once. isDestroy is kept for
    // callers and always true. onPlaced runs once the copy plays.
    void setNewLyricsTheme(eng::GameObject* newEffect, eng::GameObject* newParent, bool isDestroy, bool isLyrics,
                           std::function<void()> onPlaced = {});

private:
    eng::Routine place(eng::Ref<eng::GameObject> effect, eng::Ref<eng::GameObject> parent, bool isLyrics,
                       std::function<void()> onPlaced);

    eng::Component& host_;
    EditorState& s_;
    VideoEditor& editor_;

    static inline ThemeSwitch* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
