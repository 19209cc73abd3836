/*
 * Turns beats into colour changes on up to three graphics. Each frame the base update runs first
 * and may call OnBeat, which picks a colour and starts a tween. While m_isBeat is set the tween
 * does the writing; once it clears, OnUpdate eases each graphic towards restColor. Graphics that
 * are not set are skipped.
 */
#include "beats/AudioSyncColor.h"

#include <algorithm>

#include "beats/BeatMath.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

void AudioSyncColor::start() {
    if (isImage) {
        if (!m_img)
            if (auto* r = gameObject()->getComponent<eng::RawImage>()) m_img = eng::Ref<eng::RawImage>(r);
        if (!m_img_image)
            if (auto* i = gameObject()->getComponent<eng::Image>()) m_img_image = eng::Ref<eng::Image>(i);
    }
    if (isText && !m_txt)
        if (auto* t = gameObject()->getComponent<eng::Text>()) m_txt = eng::Ref<eng::Text>(t);
}

void AudioSyncColor::settleAtRest() {
    AudioSyncer::settleAtRest();
    // Earlier beats have advanced the generator, so it is put back to its first state here.
    random_.seed(std::mt19937::default_seed);
    m_randomIndx = 0;
    applyColor(restColor);
}

eng::Color AudioSyncColor::currentColor() const {
    eng::Color c = _curr;
    if (isImage) {
        if (auto* r = m_img.get()) c = r->color;
        if (auto* i = m_img_image.get()) c = i->color;
    }
    if (isText)
        if (auto* t = m_txt.get()) c = t->color;
    return c;
}

void AudioSyncColor::applyColor(eng::Color c) {
    if (isImage) {
        if (auto* r = m_img.get()) r->color = c;
        if (auto* i = m_img_image.get()) i->color = c;
    }
    if (isText)
        if (auto* t = m_txt.get()) t->color = c;
}

void AudioSyncColor::OnBeat() {
    AudioSyncer::OnBeat();
    eng::Color target{1, 1, 1, 1};
    if (!beatColors.empty()) {
        // Both bounds are inclusive: three colours give indices 0 to 2. The empty check keeps the
        // upper bound from becoming -1.
        std::uniform_int_distribution<int> pick(0, static_cast<int>(beatColors.size()) - 1);
        m_randomIndx = pick(random_);
        target = beatColors[static_cast<std::size_t>(m_randomIndx)];
    }
    restartTween(MoveToColor(target), "MoveToColor");
}

void AudioSyncColor::OnUpdate() {
    AudioSyncer::OnUpdate();
    if (m_isBeat) return;
    const float k = restStep();
    auto ease = [&](eng::Color& c) { c = beats::lerp(c, restColor, k); };
    if (isImage) {
        if (auto* r = m_img.get()) ease(r->color);
        if (auto* i = m_img_image.get()) ease(i->color);
    }
    if (isText)
        if (auto* t = m_txt.get()) ease(t->color);
}

eng::Routine AudioSyncColor::MoveToColor(eng::Color target) {
    // With several graphics this is the last one's colour, so the others leave their own colour at
    // the first step.
    const eng::Color start = currentColor();
    _curr = start;
    float clock = 0;
    while (beats::sqrDistance(_curr, target) > beats::arrivedSqr) {
        // The clock advances first, so the beat already shows in the frame it was heard in.
        clock += static_cast<float>(eng::Time::unscaledDeltaTime());
        // With timeToBeat 0.05 and frames of 0.03 s, t is 0.6, then 1.2 clamped to 1, which lands
        // exactly on the target and ends the loop.
        _curr = beats::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
        applyColor(_curr);
        co_await eng::NextFrame{};
    }
    m_isBeat = false;
}
