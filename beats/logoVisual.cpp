/*
 * Builds a set of bars once and then stretches them to the sound's spectrum each frame. start
 * fixes the gradient's divisor before it builds the row or the ring, since both read
 * usedSoundBars. Each builder gets its bars from makeBar, which records them in bars_, and update
 * walks that list, using a bar's index as its band number. Without a template bars_ stays empty
 * and update does nothing.
 */
#include "beats/logoVisual.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/Scene.h"
#include "engine/media/AudioListener.h"
#include "engine/media/AudioSettings.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

// For example 101 becomes 104 and 100 stays as it is; 30 becomes 32. The second modulo keeps the
// remainder positive for negative input, which the clamp then lifts to 32.
int logoVisual::adjustedBarQuantity(int quantity) {
    // Rounded up to a multiple of 4, so that the gradient positions step evenly.
    if (quantity % 4 != 0) quantity += 4 - ((quantity % 4) + 4) % 4;
    return std::clamp(quantity, 32, maxBars);
}

void logoVisual::start() {
    sampleRate = static_cast<float>(eng::AudioSettings::outputSampleRate());
    usedSoundBars = adjustedBarQuantity(soundBarsQuantity);
    // Only warns; the builders do the limiting by clamping the count themselves.
    if (amnVisual > maxBars)
        spdlog::warn("visualiser on {}: {} bars asked for, {} made", gameObject()->path(), amnVisual, maxBars);
    if (!bar) {
        spdlog::warn("visualiser on {}: no bar template, no bars", gameObject()->path());
        return;
    }
    if (isLine)
        buildRow();
    else
        buildRing();
}

eng::GameObject* logoVisual::makeBar() {
    eng::GameObject* b = gameObject()->scene()->instantiate(*bar);
    // The number is taken before the bar is stored, so names count from 0.
    b->name = bar->name + " " + std::to_string(bars_.size());
    // The template may be kept hidden in the scene; its copies are shown.
    b->setActive(true);
    b->setParent(barParent.get() ? barParent.get() : gameObject(), true);
    bars_.emplace_back(b);
    return b;
}

// A UI bar keeps its place through its rectangle: the anchored position moves by the step from
// where its anchors put it to the asked-for local position.
static void placeLocal(eng::GameObject* b, eng::Vec3 p) {
    if (auto* rt = eng::RectTransform::of(b)) {
        // Layout runs first so that localPosition is current when the step is measured: from (10,
        // 0) to (30, 5) the anchored position moves by (20, 5).
        rt->applyLayout();
        const eng::Vec3 now = b->transform.localPosition;
        rt->setAnchoredPosition(rt->anchoredPosition + eng::Vec2{p.x - now.x, p.y - now.y});
    }
    b->transform.localPosition = p;
}

void logoVisual::colourBar(eng::GameObject* b, eng::Color c) {
    if (auto* img = b->getComponent<eng::Image>()) img->color = c;
    if (b->childCount() > 0)
        if (auto* img = b->child(0)->getComponent<eng::Image>()) img->color = c;
}

void logoVisual::buildRow() {
    const int n = std::clamp(amnVisual, 0, maxBars);
    for (int i = 0; i < n; ++i) {
        eng::GameObject* b = makeBar();
        if (isGradient)
            colourBar(b, gradient.evaluate(static_cast<float>(colorRange + i) / static_cast<float>(usedSoundBars)));
        // At the default scale of 0.2 the bars stand 20 units apart, so bar 3 sits at x = 60.
        placeLocal(b, {defaultScale * 100.0f * static_cast<float>(i), transPosY, 0});
        b->transform.localRotation = 0;
        b->transform.localScale = {1, 1, 1};
    }
}

void logoVisual::buildRing() {
    const int n = std::clamp(amnVisual, 0, maxBars);
    constexpr float fullTurn = 6.2831855f;
    for (int i = 0; i < n; ++i) {
        // With four bars, bar 1 is at 90°, straight above the centre, and under an unturned parent
        // its rotation comes to 0. A count of 0 never reaches this division.
        const float angle = static_cast<float>(i) / static_cast<float>(n) * fullTurn;
        eng::GameObject* b = makeBar();
        if (isGradient) colourBar(b, gradient.evaluate(static_cast<float>(i + 1) / static_cast<float>(usedSoundBars)));
        placeLocal(b, {std::cos(angle) * radius, std::sin(angle) * radius, 0});
        // The bar's up axis points outward in the world: up (0, 1) turned by angle − 90°, less
        // the turn of the parent.
        const float parentTurn = b->parent() ? b->parent()->worldMatrix().rotationDeg() : 0.0f;
        b->transform.localRotation = angle * 180.0f / 3.14159265f - 90.0f - parentTurn;
        b->transform.localScale = {1, 1, 1};
        visualList.emplace_back(b);
    }
}

void logoVisual::update() {
    if (bars_.empty()) return;
    eng::AudioListener::getSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
    // Stays null with the gradient on, so the colours given at build time are kept.
    AudioSyncColor* sync = isGradient ? nullptr : SyncColor.get();
    eng::Color syncColour;
    if (sync) {
        const auto* img = sync->gameObject()->getComponent<eng::Image>();
        syncColour = img ? img->color : sync->currentColor();
    }
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        eng::GameObject* b = bars_[i].get();
        // A lost bar is skipped but keeps its slot, so the others stay on their bands.
        if (!b) continue;
        // With sclaingY at 50, a band of 0.1 gives a height of 0.7 and a silent one still gives
        // 0.1.
        b->transform.localScale = {defaultScale, (spectrum[i] * 300.0f + 5.0f) / sclaingY, defaultScale};
        if (sync) colourBar(b, syncColour);
    }
}
