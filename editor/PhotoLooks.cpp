/*
 * Copies a filter's settings onto the photo layer's images, and starts a named transition clip on
 * that layer's animation. Both jobs find the layer through the main animator in the shared editor
 * state, give up with a warning when it is gone, and end by restarting the music through the
 * editor. The filter source is only read: the photos keep their own components, which are switched
 * on or off and given its values. A transition also reshapes the photos' rectangles, so it has the
 * pictures fitted again through PhotoSlots.
 */
#include "editor/PhotoLooks.h"

#include <spdlog/spdlog.h>

#include "beats/AudioSyncScale.h"
#include "beats/AudioSyncShake.h"
#include "editor/FilterCheckScript.h"
#include "editor/PhotoSlots.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEffect.h"

namespace {

// Fills the parent: pivot at the centre, anchors at the corners, no turn, no offsets.
void fillParent(eng::GameObject* o) {
    if (auto* rt = eng::RectTransform::of(o)) {
        rt->setPivot({0.5f, 0.5f});
        rt->setAnchors({0, 0}, {1, 1});
        rt->setOffsetMin({0, 0});
        rt->setOffsetMax({0, 0});
    }
    o->transform.localRotation = 0;
}

// Copies just the four timing settings that the shake and scale reactions share; the caller copies
// what is particular to each kind.
void copySyncer(AudioSyncer& to, const AudioSyncer& from) {
    to.bias = from.bias;
    to.timeStep = from.timeStep;
    to.timeToBeat = from.timeToBeat;
    to.restSmoothTime = from.restSmoothTime;
}

}  // namespace

// The layer is whatever object carries the main animator, so an animator that is gone means no
// layer, and callers must check for null.
FilterCheckScript* PhotoLooks::photoLayer() const {
    auto* layer = s_.mainAnimator.get();
    return layer ? layer->gameObject()->getComponent<FilterCheckScript>() : nullptr;
}

// Gives null for a slot past the end, a slot without images or a first image that is gone, so a
// caller may pass an index without checking it first.
std::shared_ptr<eng::Texture2D> PhotoLooks::slotPhoto(std::size_t slot) const {
    if (slot >= s_.selectImgsList.size() || s_.selectImgsList[slot].selectedImgs.empty()) return nullptr;
    auto* raw = s_.selectImgsList[slot].selectedImgs.front().get();
    return raw ? raw->texture : nullptr;
}

// Works in passes: the layer's rectangle, the shake on the layer, the scale reaction on each
// photo, the UI effect on each photo, then the photos' places. Each pass handles a source that
// lacks its component by disabling the matching one here, so reactions of the previous filter do
// not run on.
void PhotoLooks::setNewFiler(eng::GameObject* g) {
    FilterCheckScript* photos = photoLayer();
    if (!g || !photos) {
        spdlog::warn("filter: {}", g ? "the editor has no photo layer" : "no filter source");
        return;
    }
    eng::GameObject* layer = photos->gameObject();
    fillParent(layer);
    layer->transform.localPosition = {0, 0, 0};
    layer->transform.localScale = {1, 1, 1};

    const auto* sourceImage = g->getComponent<eng::RawImage>();
    const std::shared_ptr<eng::Material> material = sourceImage ? sourceImage->material : nullptr;
    // May give null for an entry whose object is gone, so each loop checks before using it.
    auto photo = [&](std::size_t i) { return photos->obj[i].get(); };

    // The shake is a single component on the layer that drives the photos' effects through a list,
    // unlike the scale reaction, which sits on each photo.
    auto* shake = layer->getComponent<AudioSyncShake>();
    if (const auto* from = g->getComponent<AudioSyncShake>(); from && shake) {
        shake->setEnabled(true);
        copySyncer(*shake, *from);
        shake->magnitude = from->magnitude;
        shake->beatScale = from->beatScale;
        shake->restScale = from->restScale;
        shake->grayScaleVal = from->grayScaleVal;
        shake->onlyGray = from->onlyGray;
        // Emptied before filling, so no reference from an earlier filter stays. Entry i belongs to
        // photo i: a photo without a UI effect leaves its entry empty instead of moving the later
        // ones up, and photos after the sixth get none.
        shake->_effectArr.assign(6, {});
        for (std::size_t i = 0; i < photos->obj.size() && i < 6; ++i)
            if (auto* p = photo(i)) {
                if (auto* raw = p->getComponent<eng::RawImage>()) raw->material = material;
                if (auto* effect = p->getComponent<eng::UIEffect>())
                    shake->_effectArr[i] = eng::Ref<eng::UIEffect>(effect);
            }
    } else if (shake) {
        shake->setEnabled(false);
    }

    const auto* scaleFrom = g->getComponent<AudioSyncScale>();
    for (std::size_t i = 0; i < photos->obj.size(); ++i) {
        auto* p = photo(i);
        if (!p) continue;
        auto* scale = p->getComponent<AudioSyncScale>();
        if (!scale) continue;
        scale->setEnabled(scaleFrom != nullptr);
        if (!scaleFrom) continue;
        copySyncer(*scale, *scaleFrom);
        scale->flashing = scaleFrom->flashing;
        scale->beatScale = scaleFrom->beatScale;
        scale->restScale = scaleFrom->restScale;
        scale->grayScaleVal = scaleFrom->grayScaleVal;
        scale->onlyGray = scaleFrom->onlyGray;
        if (auto* raw = p->getComponent<eng::RawImage>()) raw->material = material;
        auto* own = p->getComponent<eng::UIEffect>();
        // Points at the photo's own effect, never at the source's, since the beat would otherwise
        // drive the source object and not the photo. It is set only when the source's reaction
        // uses an effect at all.
        scale->_effect = scaleFrom->_effect && own ? eng::Ref<eng::UIEffect>(own) : eng::Ref<eng::UIEffect>();
    }

    const auto* effectFrom = g->getComponent<eng::UIEffect>();
    for (std::size_t i = 0; i < photos->obj.size(); ++i) {
        auto* p = photo(i);
        auto* effect = p ? p->getComponent<eng::UIEffect>() : nullptr;
        if (!effect) continue;
        effect->setEnabled(effectFrom != nullptr);
        if (!effectFrom) continue;
        effect->effectMode = effectFrom->effectMode;
        effect->effectFactor = effectFrom->effectFactor;
        effect->colorMode = effectFrom->colorMode;
        effect->colorFactor = effectFrom->colorFactor;
        effect->blurMode = effectFrom->blurMode;
    }

    // Each photo back at its rectangle's own place, unturned and unscaled: a filter never moves
    // the framing the photo layer gives (a photo placed off its parent's centre stays there).
    for (auto& ref : photos->obj)
        if (auto* p = ref.get()) {
            if (auto* rt = eng::RectTransform::of(p))
                rt->applyLayout();
            else
                p->transform.localPosition = {0, 0, 0};
            p->transform.localRotation = 0;
            p->transform.localScale = {1, 1, 1};
        }
    // Comes last, so playback starts with the whole look in place; the early return above leaves
    // playback untouched.
    editor_.playMusicPlayer();
}

void PhotoLooks::setImages(bool /*isReverse*/, const std::string& trnasitionAnimationName,
                           const std::shared_ptr<eng::Texture2D>& maskTexture) {
    FilterCheckScript* photos = photoLayer();
    auto* layer = s_.mainAnimator.get();
    if (!photos || !layer || photos->obj.empty()) {
        spdlog::warn("transition {}: the editor has no photo layer", trnasitionAnimationName);
        return;
    }
    // Too few masks is only a warning: the photos without one are still laid out and the clip
    // still plays.
    if (photos->maskObj.size() < photos->obj.size())
        spdlog::warn("transition {}: {} mask images for {} photos", trnasitionAnimationName, photos->maskObj.size(),
                     photos->obj.size());
    auto mask = [&](std::size_t i) -> eng::RawImage* {
        auto* m = i < photos->maskObj.size() ? photos->maskObj[i].get() : nullptr;
        return m ? m->getComponent<eng::RawImage>() : nullptr;
    };
    // The first mask gets only the texture; its rectangle is left alone, while the masks after it
    // are also moved to the centre below.
    if (auto* m = mask(0)) m->texture = maskTexture;
    // The photos' rectangles change shape here: each photo is fitted again to the area it now
    // covers, cut rather than stretched.
    auto refit = [](eng::GameObject* p) {
        if (auto* raw = p->getComponent<eng::RawImage>()) PhotoSlots::refit(*raw);
    };
    if (auto* first = photos->obj[0].get()) {
        fillParent(first);
        refit(first);
    }
    for (std::size_t b = 1; b < photos->obj.size(); ++b) {
        if (auto* m = mask(b)) {
            m->texture = maskTexture;
            if (auto* rt = eng::RectTransform::of(m->gameObject())) {
                rt->setPivot({0.5f, 0.5f});
                rt->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
                rt->setAnchoredPosition({0, 0});
                // With both anchors on the same point the size delta is the whole size, so the
                // mask starts with no extent, whatever size it had before.
                rt->setSizeDelta({0, 0});
            }
            m->gameObject()->transform.localPosition = {0, 0, 0};
            m->gameObject()->transform.localRotation = 0;
        }
        if (auto* p = photos->obj[b].get()) {
            // A 760 × 1350 rectangle centred on the parent whatever the parent's size: anchored
            // at its centre, so the offsets are the rectangle's corners.
            if (auto* rt = eng::RectTransform::of(p)) {
                rt->setPivot({0.5f, 0.5f});
                rt->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
                rt->setOffsetMin({-380, -675});
                rt->setOffsetMax({380, 675});
            }
            p->transform.localRotation = 0;
            // Has to follow the new offsets, because the visible part of the photo is worked out
            // from the rectangle's present size.
            refit(p);
        }
    }
    s_.currentTransitionName = trnasitionAnimationName;
    layer->setEnabled(true);
    // Stopped before it is played, so that choosing the transition that is already running starts
    // it over.
    layer->stop(trnasitionAnimationName);
    layer->play(trnasitionAnimationName);
    const float song = songSeconds();
    // A 20 second song gives 30 / 20 = 1.5, a 60 second song 0.5, so the clip ends with the song.
    // Without a song the division is skipped and the speed stays as it was.
    if (auto* state = layer->state(trnasitionAnimationName); state && song > 0)
        state->speed = kTransitionSeconds / song;
    editor_.playMusicPlayer();
}
