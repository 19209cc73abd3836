#pragma once
// Switching the open template's music and lyrics to a track of the music library, as a part of
// the main controller: playback stops, the new MP3 is loaded, the music source takes it (the old
// clip is released), the template's lyric component reads the new lyrics file, the template's
// animation and the photo layer's transition are stretched to the new length, the music panel
// closes and playback starts again from the beginning. Music that does not load leaves
// everything as it was: the old music plays on and a toast says so.
//
// A window trimmed in the music library comes as a ready clip with the time it starts at in the
// track: the lyrics then start at that time too.

#include <memory>
#include <string>
#include <vector>

#include "editor/EditorState.h"
#include "engine/Component.h"
#include "engine/media/AudioClip.h"

class VideoEditor;

class MusicSwitch {
public:
    static constexpr const char* kSwitchFailed = "Something Went Wrong. Please Try Again...";

    // Routines run on host; musicPanel and bottomBar are the main controller's scene fields.
    MusicSwitch(eng::Component& host, EditorState& state, VideoEditor& editor, eng::Ref<eng::GameObject>& musicPanel,
                eng::Ref<eng::GameObject>& bottomBar);
    MusicSwitch(const MusicSwitch&) = delete;
    MusicSwitch& operator=(const MusicSwitch&) = delete;

    // Both paths are full paths inside an installed music package; an empty lyrics path keeps
    // the current lyrics. Without an open template nothing happens.
    // `window`, when given, is the music to use instead of the MP3 at new_audio_path, and
    // windowStart where it begins in that track (or in the current music, for an empty lyrics
    // path).
    void setNewAudioLyrics(std::string new_lyrics_path, std::string new_audio_path,
                           std::shared_ptr<eng::AudioClip> window = nullptr, float windowStart = 0);
    eng::Routine switchMusic(std::string lyricsPath, std::string audioPath, std::shared_ptr<eng::AudioClip> window,
                             float windowStart);
    // The lines as they show from `from` seconds on: lines over by then dropped, the one under way
    // shortened.
    template <class Line>
    static void startLinesAt(std::vector<Line>& lines, float from) {
        std::vector<Line> kept;
        float end = 0;
        for (Line& line : lines) {
            const float begin = end;
            end += line.lyricalTime;
            if (end <= from) continue;
            if (begin < from) line.lyricalTime = end - from;
            kept.push_back(std::move(line));
        }
        lines = std::move(kept);
    }

private:
    eng::Component& host_;
    EditorState& s_;
    VideoEditor& editor_;
    eng::Ref<eng::GameObject>& musicPanel_;
    eng::Ref<eng::GameObject>& bottomBar_;
    eng::RoutineHandle switching_;
};
