#pragma once
// Flashes the colour of its graphics on every beat: a colour drawn at random from `beatColors`
// (white when there are none) is reached in the beat tween, and between beats the colour eases
// back to `restColor`. The graphics are a raw image and an image (with `isImage`) and a text
// (with `isText`); unset ones are taken from its own object when it starts.

#include <random>
#include <vector>

#include "beats/AudioSyncer.h"
#include "engine/Math.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

class AudioSyncColor : public AudioSyncer {
    GLIMMORA_COMPONENT(AudioSyncColor)
public:
    eng::Color _curr;
    std::vector<eng::Color> beatColors;
    eng::Color restColor;
    int m_randomIndx = 0;
    bool isImage = true;
    bool isText = false;
    eng::Ref<eng::RawImage> m_img;
    eng::Ref<eng::Image> m_img_image;
    eng::Ref<eng::Text> m_txt;

    // The colour its graphics show now (the last of raw image, image, text that it drives).
    eng::Color currentColor() const;

    void start() override;
    void OnBeat() override;
    void OnUpdate() override;
    void settleAtRest() override;

    static void reflect(eng::TypeBuilder<AudioSyncColor>& t) {
        reflectSyncer(t);
        t.field("_curr", &AudioSyncColor::_curr)
            .field("beatColors", &AudioSyncColor::beatColors)
            .field("restColor", &AudioSyncColor::restColor)
            .field("m_randomIndx", &AudioSyncColor::m_randomIndx)
            .field("isImage", &AudioSyncColor::isImage)
            .field("isText", &AudioSyncColor::isText)
            .field("m_img", &AudioSyncColor::m_img)
            .field("m_img_image", &AudioSyncColor::m_img_image)
            .field("m_txt", &AudioSyncColor::m_txt);
    }

private:
    eng::Routine MoveToColor(eng::Color target);
    void applyColor(eng::Color c);
    // The same sequence of beat colours in every run, so that a video made twice with the same
    // choices comes out the same.
    std::mt19937 random_{};
};
