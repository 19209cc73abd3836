#include "recording/DefaultAudio.h"

#include "recording/RecordingFlow.h"

void DefaultAudio::reflect(eng::TypeBuilder<DefaultAudio>& t) {
    t.field("musicAudioSource", &DefaultAudio::musicAudioSource);
}

void DefaultAudio::update() {
    const eng::AudioSource* source = musicAudioSource.get();
    if (source && source->isPlaying()) {
        isPaused = false;
        return;
    }
    if (isPaused) return;
    isPaused = true;
    RecordingFlow* flow = RecordingFlow::instance();
    if (!flow) return;
    if (flow->isStartRecord) {
        flow->stopVideo();
        return;
    }
    flow->musicStopped.raise();
}
