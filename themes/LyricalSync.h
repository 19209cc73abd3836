#pragma once
// The lyric timing of a template or lyrics theme: loads the song's lyrics file (an enciphered
// JSON document of lines and their end times) and, while the music plays, writes one line after
// another into the text groups, firing one lyric animation per line with the animator's speed
// set so that a 1-second clip lasts exactly as long as the line is shown. The groups and their
// animations are used in turn, 0, 1, ..., TotalLyricAnim−1, 0, ... The timing runs on scene time
// from playLyrics on; it does not follow the audio position.

#include <functional>
#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/animation/Animator.h"
#include "engine/effects/FieldGroup.h"
#include "engine/ui/Text.h"

// One lyric line: its text and how long it is shown, in seconds.
struct lyricalData_1 {
    std::string lyrical;
    float lyricalTime = 0;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("lyrical", s.lyrical);
        f("lyricalTime", s.lyricalTime);
    }
};

// One text group: the text elements that together show one line (a text and its shadow, say).
struct textList {
    std::vector<eng::Ref<eng::Text>> texts;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("texts", s.texts);
    }
};

class LyricalSync : public eng::Component {
    GLIMMORA_COMPONENT(LyricalSync)
public:
    std::vector<lyricalData_1> lyricals;
    std::vector<textList> lyricsTxt;
    int textCounter = 0;
    eng::Ref<eng::Animator> anim;
    std::vector<std::string> animationClips;
    int totalTheme = 0;
    int TotalLyricAnim = 0;

    // The name of the state that shows no line.
    static constexpr const char* finalState = "FinalOut";

    // Loads the lyrics file at `path` (deciphered with the lyrics password) into `lyricals`, then
    // calls `done` with true. A file that is missing, cannot be deciphered or parsed, or holds a
    // time that is not a number is logged, leaves the loaded lines as they were, and calls `done`
    // with false. Runs to its end before it returns.
    void setDetailsButtons(const std::string& path, std::function<void(bool)> done);
    // Starts the lines from the first (stopping a running line routine first).
    void playLyrics();
    // Stops the letters' animations and the line routine, shows "FinalOut", disables the animator.
    void stopLyrics();
    // The line routine: one line after another, each for its time.
    eng::Routine StartCountdown();

    bool isPlayingLines() const { return !lines_.done(); }

    void awake() override;
    void start() override;

    static void reflect(eng::TypeBuilder<LyricalSync>& t) {
        t.field("lyricals", &LyricalSync::lyricals)
            .field("lyricsTxt", &LyricalSync::lyricsTxt)
            .field("textCounter", &LyricalSync::textCounter)
            .field("anim", &LyricalSync::anim)
            .field("animationClips", &LyricalSync::animationClips)
            .field("totalTheme", &LyricalSync::totalTheme)
            .field("TotalLyricAnim", &LyricalSync::TotalLyricAnim)
            .method("playLyrics", &LyricalSync::playLyrics)
            .method("stopLyrics", &LyricalSync::stopLyrics);
    }

private:
    eng::RoutineHandle lines_;
};
