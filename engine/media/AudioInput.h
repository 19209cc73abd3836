#pragma once
// The sound side of a recording: the listener's mix, block by block as the mixer makes it,
// stamped with the recording clock. Sound mixed before the clock started is left out; the
// mixer's stereo is mapped onto the recorder's channel count (mono: the average; more than two:
// the rest silent).

#include <memory>
#include <vector>

#include "engine/media/AudioListener.h"
#include "engine/media/MediaRecorder.h"
#include "engine/media/RecordingClock.h"
#include "engine/Subscription.h"

namespace eng {

class AudioInput {
public:
    // `listener` names the ears that are recorded; the engine has one mix, so it is kept for the
    // caller's sake only and may be empty. Throws std::logic_error without a running mixer.
    AudioInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock, AudioListener* listener = nullptr);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    void dispose();
    bool disposed() const { return !tap_; }

private:
    void take(std::span<const float> block, std::int64_t firstFrame);  // on the mixing thread

    std::shared_ptr<platform::Mp4Recorder> recorder_;
    std::shared_ptr<RecordingClock> clock_;
    int channels_;
    Subscription tap_;
    std::vector<float> mapped_;
};

}  // namespace eng
