#include "recording/DefaultAudio.h"

#include "recording/RecordingFlow.h"
#include "recording/VideoRecord.h"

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
        // The save stops the music itself while it sets up the render view; only a stop once
        // the recorder runs (the music played from the beginning) is the end of the recording.
        const VideoRecord* recorder = VideoRecord::_instance.get();
        if (recorder && recorder->isRecording()) flow->stopVideo();
        return;
    }
    flow->musicStopped.raise();
}
