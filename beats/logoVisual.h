#pragma once
// The spectrum visualiser: a ring (or, with `isLine`, a row) of `amnVisual` bars made from the
// `bar` template when it starts, bar i standing for band i of the mixed output's 1024-band
// Hamming spectrum, lowest bands first. Every frame each bar's height scale is
// (band × 300 + 5) ÷ `sclaingY`; the bars take their colours once from `gradient`, or with
// `isGradient` off follow the colour of the `SyncColor` reactor's image frame by frame.

#include <vector>

#include "beats/AudioSyncColor.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/effects/ColorGradient.h"

class logoVisual : public eng::Component {
    GLIMMORA_COMPONENT(logoVisual)
public:
    static constexpr int SAMPLE_SIZE = 1024;
    static constexpr int maxBars = 256;

    std::vector<float> spectrum = std::vector<float>(SAMPLE_SIZE, 0.0f);
    float sampleRate = 0;
    int amnVisual = 256;
    std::vector<eng::Ref<eng::GameObject>> visualList;  // the ring's bars
    bool isGradient = true;
    eng::ColorGradient gradient;
    int soundBarsQuantity = 100;
    int usedSoundBars = 100;
    bool isLine = false;
    int colorRange = 0;
    float defaultScale = 0.2f;
    float transPosY = 0;
    eng::Ref<eng::GameObject> bar;
    eng::Ref<eng::GameObject> barParent;
    float radius = 200;
    eng::Ref<AudioSyncColor> SyncColor;
    float sclaingY = 50;

    // The bar count the gradient positions are taken over: a count that is not a multiple of 4
    // gains its remainder modulo 4, then the count is held to 32..256.
    static int adjustedBarQuantity(int quantity);
    // The bars made at start (as many as were made; at most 256).
    int barCount() const { return static_cast<int>(bars_.size()); }
    eng::GameObject* barAt(int i) const { return bars_.at(static_cast<std::size_t>(i)).get(); }

    void start() override;
    void update() override;

    static void reflect(eng::TypeBuilder<logoVisual>& t) {
        t.field("amnVisual", &logoVisual::amnVisual)
            .field("isGradient", &logoVisual::isGradient)
            .field("gradient", &logoVisual::gradient)
            .field("soundBarsQuantity", &logoVisual::soundBarsQuantity)
            .field("isLine", &logoVisual::isLine)
            .field("colorRange", &logoVisual::colorRange)
            .field("defaultScale", &logoVisual::defaultScale)
            .field("transPosY", &logoVisual::transPosY)
            .field("bar", &logoVisual::bar)
            .field("barParent", &logoVisual::barParent)
            .field("radius", &logoVisual::radius)
            .field("SyncColor", &logoVisual::SyncColor)
            .field("sclaingY", &logoVisual::sclaingY);
    }

private:
    eng::GameObject* makeBar();
    void colourBar(eng::GameObject* b, eng::Color c);
    void buildRow();
    void buildRing();
    std::vector<eng::Ref<eng::GameObject>> bars_;  // the bar slots
};
