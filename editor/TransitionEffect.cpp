/*
 * Connects one transition button to PhotoLooks, which holds the photos, the transition time and
 * the song length. A tap sends the button's clip name, mask and direction there. Enabling the
 * button fills the preview from the same source and starts its clip, and disabling it takes the
 * textures off again.
 */
#include "editor/TransitionEffect.h"

#include "editor/PhotoLooks.h"
#include "editor/PhotoSlots.h"
#include "engine/GameObject.h"
#include "engine/animation/Animation.h"
#include "engine/ui/RawImage.h"

void TransitionEffect::onPointerClick(eng::PointerEventData&) {
    if (auto* looks = PhotoLooks::instance()) looks->setImages(isReverse, trnasitionAnimationName, texture);
}

void TransitionEffect::onEnable() {
    auto* looks = PhotoLooks::instance();
    auto* preview = filterCheck.get();
    if (!looks || !preview) return;
    imgCounter = 0;
    if (looks->slotCount() > 0)
        for (auto& ref : preview->obj) {
            // Each preview image covers its own rectangle with the photo, cut rather than stretched.
            if (auto* raw = ref ? ref->getComponent<eng::RawImage>() : nullptr)
                PhotoSlots::showCovering(*raw, looks->slotPhoto(static_cast<std::size_t>(imgCounter)));
            // The photos repeat when the preview has more images than there are photos: with 4
            // photos, six images show 0, 1, 2, 3, 0, 1.
            if (++imgCounter >= static_cast<int>(looks->slotCount())) imgCounter = 0;
        }
    timer = looks->transitionTime();
    if (auto* anim = preview->gameObject()->getComponent<eng::Animation>()) {
        if (auto* state = anim->state(trnasitionAnimationName)) state->time = timer;
        anim->play(trnasitionAnimationName);
        const float song = looks->songSeconds();
        // Stretches the clip over the song: a song twice as long as kTransitionSeconds gives speed
        // 0.5. Without a known song length the speed is left alone, which also avoids dividing by
        // zero.
        if (auto* state = anim->state(trnasitionAnimationName); state && song > 0)
            state->speed = PhotoLooks::kTransitionSeconds / song;
    }
}

void TransitionEffect::onDisable() {
    if (auto* preview = filterCheck.get())
        for (auto& ref : preview->obj)
            if (auto* raw = ref ? ref->getComponent<eng::RawImage>() : nullptr) raw->texture = nullptr;
}

void TransitionEffect::onChangeToggleValue() {
    const bool on = theToggle && theToggle->isOn;
    if (auto* label = transitionNameColor.get()) label->color = on ? selectColor : eng::Color{1, 1, 1, 1};
    replay();
}

void TransitionEffect::replay() {
    auto* preview = filterCheck.get();
    if (auto* anim = preview ? preview->gameObject()->getComponent<eng::Animation>() : nullptr) {
        anim->stop(trnasitionAnimationName);
        anim->play(trnasitionAnimationName);
    }
}
