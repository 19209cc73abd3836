#pragma once
// The clock that a recording's camera and audio inputs share: seconds since the recording
// started, read from the engine's clock for pictures and from the audio clock for sound. Both
// run together (exactly, under the virtual clock), so a picture and the sound mixed in the same
// frame get the same time. A recording starts between frames or late in one (after the mix).

#include <cmath>
#include <cstdint>

#include "engine/media/AudioSettings.h"
#include "engine/Engine.h"
#include "engine/Time.h"

namespace eng {

class RecordingClock {
public:
    // Starts now. Main thread.
    RecordingClock() : engineStart_(Time::realtimeSinceStartup()), rate_(AudioSettings::outputSampleRate()) {
        const Engine* engine = Engine::current();
        // Headless, the mixer's clock is the frame clock itself (frame n ends at sample
        // floor(n × rate / fps)); in the window the sound card keeps its own time.
        dspStart_ =
            engine && engine->options().virtualClock ? std::llround(engineStart_ * rate_) : AudioSettings::dspFrames();
    }

    // Seconds from the start to the beginning of the current frame, on the engine's clock: the
    // time of the sound that the mixer makes in this frame, so a frame's picture and its sound
    // start together (and the first frame after the start is at 0). Main thread.
    double now() const { return Time::realtimeSinceStartup() - Time::unscaledDeltaTime() - engineStart_; }
    // Seconds since the start of an output frame of the audio clock. Any thread.
    double timeOfAudioFrame(std::int64_t dspFrame) const { return static_cast<double>(dspFrame - dspStart_) / rate_; }
    std::int64_t startAudioFrame() const { return dspStart_; }

private:
    double engineStart_;
    int rate_;
    std::int64_t dspStart_;
};

}  // namespace eng
