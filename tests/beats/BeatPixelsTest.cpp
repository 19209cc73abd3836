// Beat reactors as drawn: a colour reactor's image and a scale reactor's image rendered
// headless and read back at rest, at the peak of a beat and on the way back to rest. The level
// is published frame by frame in place of the spectrum probe's.

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "beats/AudioSpectrum.h"
#include "effects/EffectTestSupport.h"

using namespace fxtest;

namespace {

TEST(BeatPixels, ColourAndScaleOfTheBeatAsDrawn) {
    registerAppComponents();
    RenderedScene r;
    r.load(uitest::canvasWith(
        "[" +
        placed("Flash", 50, 50,
               R"({"type": "Image", "color": [0, 0, 1, 1]}, {"type": "AudioSyncColor", "timeToBeat": 0.1,
                  "beatColors": [[1, 0, 0, 1]], "restColor": [0, 0, 1, 1]})",
               100, 100) +
        "," +
        placed("Pulse", 300, 50,
               R"({"type": "Image"}, {"type": "AudioSyncScale", "timeToBeat": 0.1, "beatScale": [1.5, 1.5, 1]})", 100,
               100) +
        "]"));
    AudioSpectrum::spectrumValue = 0;
    Frame rest = r.frame();
    for (int i = 0; i < 5; ++i) rest = r.frame();
    expectColor(rest.at(100, 100), {0, 0, 255, 255}, "flash at rest: blue");
    expectColor(rest.at(350, 100), {255, 255, 255, 255}, "pulse at rest");
    expectColor(rest.at(425, 125), {0, 0, 0, 255}, "outside the pulse at rest");

    AudioSpectrum::spectrumValue = 2;  // the level rises through the threshold: a beat
    Frame peak = r.frame();
    for (int i = 0; i < 3; ++i) peak = r.frame();
    expectColor(peak.at(100, 100), {255, 0, 0, 255}, "flash at the beat: red");
    expectColor(peak.at(425, 125), {255, 255, 255, 255}, "the pulse grown to 1.5 from its corner");
    expectColor(peak.at(475, 125), {0, 0, 0, 255}, "beyond 1.5 times");

    // Two seconds later, at 2 × 1/30 of the way back per frame, both are nearly at rest.
    Frame back = peak;
    for (int i = 0; i < 60; ++i) back = r.frame();
    const Rgba c = back.at(100, 100);
    EXPECT_LT(c[0], 20);
    EXPECT_GT(c[2], 235);
    expectColor(back.at(425, 125), {0, 0, 0, 255}, "the pulse back at its size");
    AudioSpectrum::spectrumValue = 0;
}

}  // namespace
