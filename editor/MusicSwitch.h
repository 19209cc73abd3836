#pragma once
// Switching the open template's music and lyrics to a track of the music library, as a part of
// the main controller: playback stops, the new MP3 is loaded, the music source takes it (the old
// clip is released), the template's lyric component reads the new lyrics file, the template's
// animation is stretched to the new length, the music panel closes and playback starts again
// from the beginning. Music that does not load leaves everything as it was: the old music plays
// on and a toast says so.

#include <string>

#include "editor/EditorState.h"
#include "engine/Component.h"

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
    void setNewAudioLyrics(std::string new_lyrics_path, std::string new_audio_path);
    eng::Routine switchMusic(std::string lyricsPath, std::string audioPath);

private:
    eng::Component& host_;
    EditorState& s_;
    VideoEditor& editor_;
    eng::Ref<eng::GameObject>& musicPanel_;
    eng::Ref<eng::GameObject>& bottomBar_;
    eng::RoutineHandle switching_;
};
