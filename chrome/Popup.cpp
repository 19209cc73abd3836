/*
 * Builds a popup's blurred backdrop and takes it down again. AddBackground creates the backdrop
 * with its tint and lets capturePicture request a screenshot, whose answer comes later through one
 * of two subscriptions and makes popup and backdrop visible again. CloseWindow starts a routine
 * that fades the backdrop, removes it and hides the popup. The members keep this to one backdrop,
 * one awaited picture and one fade at a time.
 */
#include "chrome/Popup.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/media/ScreenCapture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEffect.h"

namespace {

// Adds the group on first use, so callers can set an alpha without checking for one.
eng::CanvasGroup& groupOf(eng::GameObject& obj) {
    if (auto* g = obj.getComponent<eng::CanvasGroup>()) return *g;
    return *obj.addComponent<eng::CanvasGroup>();
}

}  // namespace

void Popup::AddBackground() {
    eng::GameObject* self = gameObject();
    eng::GameObject* parent = self->parent();
    if (!parent || !eng::Canvas::of(self)) {
        spdlog::warn("popup {}: no canvas to put its backdrop on", self->path());
        return;
    }
    // A fade left running from an earlier close would go on to remove the new backdrop and hide
    // the reopened popup.
    if (!closing_.done()) closing_.stop();
    RemoveBackground();
    eng::GameObject* backdrop = scene()->createObject(BackgroundName, nullptr);
    backdrop->addComponent<eng::RectTransform>();
    backdrop->setParent(parent, false);
    backdrop->transform.localScale = {1, 1, 1};
    // Taking the popup's own index moves the popup up by one: with the popup at 2, the backdrop
    // becomes 2 and the popup 3, so it is drawn over the backdrop.
    backdrop->setSiblingIndex(self->siblingIndex());
    groupOf(*backdrop).alpha = 1;
    // The blurred picture of the screen; it stays empty (draws nothing) until the picture comes.
    auto* picture = backdrop->addComponent<eng::RawImage>();
    picture->raycastTarget = true;  // the backdrop takes the taps meant for what lies behind it
    if (Blur) {
        picture->material = Blur;
    } else {
        auto* blur = backdrop->addComponent<eng::UIEffect>();
        blur->blurMode = eng::BlurMode::DetailBlur;
        blur->blurFactor = 1;
    }
    eng::GameObject* tint = scene()->createObject("Tint", nullptr);
    tint->addComponent<eng::RectTransform>();
    tint->setParent(backdrop, false);
    auto* tintImage = tint->addComponent<eng::Image>();
    tintImage->sprite = PopupBackground;
    tintImage->color = dimColor;
    tintImage->raycastTarget = false;
    _background = eng::Ref<eng::GameObject>(backdrop);
    capturePicture(*backdrop);
}

// The picture is taken of the frame being drawn now, with the popup and the backdrop left out
// of it (drawn transparent for that one frame).
void Popup::capturePicture(eng::GameObject& backdrop) {
    auto* capture = backdrop.addComponent<eng::ScreenCapture>();
    eng::CanvasGroup& popupGroup = groupOf(*gameObject());
    // When the popup is reopened before the last capture answered, that capture's restore never
    // ran and the alpha is still 0. Remembering 0 would keep the popup invisible, so it counts as
    // 1; an alpha of 0.8 is kept as 0.8.
    const float popupAlpha = popupGroup.alpha > 0 ? popupGroup.alpha : 1;
    eng::Ref<eng::GameObject> backdropRef(&backdrop);
    eng::Ref<Popup> self(this);
    // Runs after either answer. Popup and backdrop may be gone by then, so both are looked up
    // again through their references.
    auto restore = [self, backdropRef, popupAlpha] {
        Popup* p = self.get();
        if (p) groupOf(*p->gameObject()).alpha = popupAlpha;
        if (eng::GameObject* b = backdropRef.get()) groupOf(*b).alpha = 1;
    };
    picture_ = capture->onScreenshot.subscribe([backdropRef, restore](std::shared_ptr<eng::Texture2D> t) {
        if (eng::GameObject* b = backdropRef.get())
            if (auto* raw = b->getComponent<eng::RawImage>()) raw->texture = std::move(t);
        restore();
    });
    pictureError_ = capture->onError.subscribe([restore](const std::string& why) {
        spdlog::debug("popup backdrop without a picture: {}", why);
        restore();
    });
    // AddBackground has already returned if the popup has no canvas, so one is expected here.
    const eng::Canvas* canvas = eng::Canvas::of(gameObject());
    const eng::Vec2 size = canvas->screenSize();
    // Hidden only once both subscriptions stand, since their restore is what brings the two back.
    popupGroup.alpha = 0;
    groupOf(backdrop).alpha = 0;
    capture->requestScreenshot(0, 0, static_cast<int>(size.x), static_cast<int>(size.y));
}

void Popup::RemoveBackground() {
    // The subscriptions go first, so that a late picture is not delivered for a backdrop that is
    // being removed.
    picture_.reset();
    pictureError_.reset();
    if (eng::GameObject* b = _background.get()) scene()->destroy(b);
    _background.reset();
}

void Popup::CloseWindow() {
    // The state query reads layer 0, so an animator without layers has to be ruled out before it.
    if (auto* animator = gameObject()->getComponent<eng::Animator>();
        animator && animator->layerCount() > 0 && animator->getCurrentAnimatorStateInfo(0).isName("Open"))
        animator->play("Close");
    // The popup can be inactive because a parent is. There is no fade to see then, so the end
    // state is set at once; switching off the popup itself keeps it from reappearing when the
    // parent is shown again.
    if (!gameObject()->activeInHierarchy()) {
        RemoveBackground();
        gameObject()->setActive(false);
        return;
    }
    // A second close during the fade leaves the running one alone instead of starting the fade
    // over.
    if (!closing_.done()) return;
    closing_ = startRoutine(fadeOutAndHide(), "popup close");
}

eng::Routine Popup::fadeOutAndHide() {
    // Unscaled time keeps the fade going at its own pace when the game's time is slowed or paused.
    const double start = eng::Time::unscaledTime();
    while (eng::Time::unscaledTime() - start < DestroyTime) {
        if (eng::GameObject* b = _background.get()) {
            // 0.05 s into the 0.2 s fade, t is 0.25 and the alpha 0.75.
            const double t = (eng::Time::unscaledTime() - start) / DestroyTime;
            groupOf(*b).alpha = static_cast<float>(std::clamp(1.0 - t, 0.0, 1.0));
        }
        co_await eng::NextFrame{};
    }
    RemoveBackground();
    gameObject()->setActive(false);
}

// The backdrop goes with the scene; only the capture's answers are let go here.
void Popup::onDestroy() {
    picture_.reset();
    pictureError_.reset();
}
