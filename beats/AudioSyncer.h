#pragma once
// The base of every beat reactor: each frame it reads the shared level of the music
// (AudioSpectrum::spectrumValue) and counts a beat when the level crosses `bias`, rising or
// falling, at least `timeStep` seconds (unscaled) after the last beat. A reactor then tweens its
// element to a beat value in `timeToBeat` seconds and, between beats, eases it back to rest at
// `restSmoothTime` per second.

#include "engine/Reflection.h"
#include "engine/Routine.h"

class AudioSyncer : public eng::Component {
public:
    float bias = 1.0f;
    float timeStep = 0.15f;
    float timeToBeat = 0.05f;
    float restSmoothTime = 2.0f;
    float m_previousAudioValue = 0;
    float m_audioValue = 0;
    float m_timer = 0;

    bool isBeat() const { return m_isBeat; }

    // Starts a beat: resets the beat clock and marks the reactor in a beat. Reactors add their
    // tween.
    virtual void OnBeat();
    // The per-frame work: beat detection, then (in reactors) the easing back to rest.
    virtual void OnUpdate();
    // Back to the state of a reactor that has heard nothing yet: no tween, no beat, the clock and
    // the levels at 0, its element at rest. Playback from the beginning settles every reactor, so
    // what they do from there depends on the music alone, not on how long the editor ran before
    // (the same choices make the same video).
    virtual void settleAtRest();
    // Settles every enabled reactor of an object tree.
    static void settleAllAtRest(const eng::GameObject& root);

    void update() override { OnUpdate(); }

protected:
    bool m_isBeat = false;

    // The easing factor of one frame: clamp(restSmoothTime × unscaled frame time, 0, 1).
    float restStep() const;

    template <class T>
    static void reflectSyncer(eng::TypeBuilder<T>& t) {
        t.field("bias", static_cast<float T::*>(&AudioSyncer::bias))
            .field("timeStep", static_cast<float T::*>(&AudioSyncer::timeStep))
            .field("timeToBeat", static_cast<float T::*>(&AudioSyncer::timeToBeat))
            .field("restSmoothTime", static_cast<float T::*>(&AudioSyncer::restSmoothTime))
            .field("m_previousAudioValue", static_cast<float T::*>(&AudioSyncer::m_previousAudioValue))
            .field("m_audioValue", static_cast<float T::*>(&AudioSyncer::m_audioValue))
            .field("m_timer", static_cast<float T::*>(&AudioSyncer::m_timer))
            .field("m_isBeat", static_cast<bool T::*>(&AudioSyncer::m_isBeat));
    }

    // The running beat tween, restarted by every beat so that only one runs per reactor.
    eng::RoutineHandle tween_;
    void restartTween(eng::Routine routine, const char* name);
};
