#pragma once
// The editor's playback state, kept below the main controller so that the components of templates
// and effect packages reach it without the app: SongPaused is raised with true when the editor's
// playback stops and with false when it starts; isStartRecord is true while a recording runs.
// The main controller names the same two as FetchServerData::SongPaused and ::isStartRecord.

#include "engine/Event.h"

struct EditorEvents {
    static inline eng::Event<bool> SongPaused;
    static inline bool isStartRecord = false;
};
