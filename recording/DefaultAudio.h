#pragma once
// The music-end watcher: notices, in the frame it happens, that the editor's music has stopped.
// During a recording it ends the recording (a stop while the save sets up, before the recorder
// runs, is the save's own); otherwise it tells the flow's musicStopped (the
// editor stops its playback and pauses its effects). Each stop is handled once; a music source
// that is not playing when the watcher starts counts as a stop.

#include "engine/media/AudioSource.h"
#include "engine/Reflection.h"

class DefaultAudio : public eng::Component {
    GLIMMORA_COMPONENT(DefaultAudio)
public:
    eng::Ref<eng::AudioSource> musicAudioSource;
    bool isPaused = false;  // the current stop has been handled

    // The main controller's recording flow is the registered one (RecordingFlow::instance()),
    // read each time: the controller may be gone after a scene reload.
    void update() override;

    static void reflect(eng::TypeBuilder<DefaultAudio>& t);
};
