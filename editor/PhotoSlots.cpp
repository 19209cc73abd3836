/*
 * Carries a photo from the gallery through the crop screen to a button, and keeps the picked list,
 * the buttons and the template's slots in step. A tap stores the target button and index in the
 * controller's fields, and the confirmed crop is placed by them later, so both steps depend on
 * that shared state. The picked list holds references to the buttons' images rather than textures,
 * which is why a button must show its new photo before the photos are spread. Textures are shared
 * and destroyed by hand, so the order of replacing and destroying matters throughout.
 */
#include "editor/PhotoSlots.h"

#include <spdlog/spdlog.h>

#include "crop/PhotoPick.h"
#include "editor/PhotoSelectioButton.h"
#include "engine/EngineContext.h"
#include "engine/ui/RectTransform.h"
#include "platform/Toast.h"

namespace {
// Kept in the engine context's state instead of a plain static; the pointer is not owned.
struct Registered {
    PhotoSlots* part = nullptr;
};
Registered& registered() { return eng::EngineContext::currentState<Registered>(); }

void setShown(const eng::Ref<eng::GameObject>& obj, bool shown) {
    if (eng::GameObject* o = obj.get()) o->setActive(shown);
}

// Destroys the texture itself and then drops this one reference. Other images may still hold the
// same texture, so they have to be given another one.
void destroyTexture(std::shared_ptr<eng::Texture2D>& texture) {
    if (texture) texture->destroy();
    texture.reset();
}
}  // namespace

// The texture is taken by value, so refit may pass the image's own texture. The visible part is
// computed before the move, which empties the parameter; without a texture or a rectangle the
// image shows the full area.
void PhotoSlots::showCovering(eng::RawImage& image, std::shared_ptr<eng::Texture2D> texture) {
    const auto* rect = eng::RectTransform::of(image.gameObject());
    image.uvRect = texture && rect
                       ? PhotoPick::coveringUv(static_cast<float>(texture->width()),
                                               static_cast<float>(texture->height()), rect->size().x, rect->size().y)
                       : eng::Rect{0, 0, 1, 1};
    image.texture = std::move(texture);
}

PhotoSlots* PhotoSlots::instance() { return registered().part; }
// The first part registered stays until it unregisters; a later one does not push it out.
void PhotoSlots::registerInstance() {
    if (!registered().part) registered().part = this;
}
void PhotoSlots::unregisterInstance() {
    // Only the registered part can clear the entry, so another one going away leaves it in place.
    if (registered().part == this) registered().part = nullptr;
}

eng::RawImage* PhotoSlots::photoOf(const eng::GameObject* button) const {
    const auto* b = button ? button->getComponent<PhotoSelectioButton>() : nullptr;
    return b ? b->selectedPhoto.get() : nullptr;
}

eng::GameObject* PhotoSlots::deleteControlOf(const eng::GameObject* button) const {
    const auto* b = button ? button->getComponent<PhotoSelectioButton>() : nullptr;
    return b ? b->deletePhotoBtn.get() : nullptr;
}

// Settles which button the crop will go to, stops playback, then opens the gallery unless a pick
// is already under way.
void PhotoSlots::PickImage(int buttonIndex) {
    const int n = static_cast<int>(f_.seletecPhotoImage.size());
    const int buttons = static_cast<int>(f_.photoSelectionSetRaw.size());
    // A tap on an empty button fills the first empty one.
    int index = std::max(0, std::min(buttonIndex, n));
    // With three photos a tap on button 5 gives index 3, the first empty button, and a tap on
    // button 1 stays 1. With six photos on six buttons the last index is 5, never 6.
    if (buttons > 0) index = std::min(index, buttons - 1);
    f_.currentPhotoSelectIndex = index;
    f_.currentButtonTexture =
        index < buttons ? f_.photoSelectionSetRaw[static_cast<std::size_t>(index)] : eng::Ref<eng::GameObject>();
    if (hooks_.stopPlayback) hooks_.stopPlayback();
    if (PhotoPick::busy()) return;
    // The callback holds a bare pointer to this part, so the part must outlive the routine running
    // on the host.
    host_.startRoutine(PhotoPick::pick([this](PhotoPick::Outcome outcome, std::shared_ptr<eng::Texture2D> texture) {
                           onPicked(static_cast<int>(outcome), std::move(texture));
                       }),
                       "photo pick");
}

// The outcome arrives as an int because the class's header does not include PhotoPick.
void PhotoSlots::onPicked(int outcome, std::shared_ptr<eng::Texture2D> texture) {
    switch (static_cast<PhotoPick::Outcome>(outcome)) {
    case PhotoPick::Outcome::Picked:
        setShown(f_.loadingScreen, false);
        setShown(f_.cropScreen, true);
        if (eng::RawImage* picture = f_.imageToZoom.get()) {
            // The picture of an earlier pick is destroyed here, unless the same texture has come
            // back, which must survive.
            if (picture->texture != texture) destroyTexture(picture->texture);
            picture->texture = texture;
            setTransform(static_cast<float>(texture->height()), static_cast<float>(texture->width()));
        }
        return;
    case PhotoPick::Outcome::Cancelled:
        setShown(f_.cropScreen, false);
        // With photos already picked, a cancelled gallery changes nothing more; only an editor
        // without a photo asks about leaving.
        if (!f_.seletecPhotoImage.empty()) return;
        setShown(f_.loadingScreen, false);
        if (hooks_.askToLeaveEditor) hooks_.askToLeaveEditor();
        return;
    case PhotoPick::Outcome::Refused:
        // The toast has said why; the editor stays as it was.
        setShown(f_.cropScreen, false);
        return;
    }
}

// Takes the height first, while coveringSize takes the width first. Without a picture, a frame or
// a positive height the fitting is skipped, but the crop screen is still shown.
void PhotoSlots::setTransform(float ImgHight, float ImgWidth) {
    eng::RawImage* picture = f_.imageToZoom.get();
    eng::Image* frame = f_.refrenceImg.get();
    auto* pictureRect = picture ? eng::RectTransform::of(picture->gameObject()) : nullptr;
    auto* frameRect = frame ? eng::RectTransform::of(frame->gameObject()) : nullptr;
    if (pictureRect && frameRect && ImgHight > 0) {
        pictureRect->setSize(PhotoPick::coveringSize(ImgWidth, ImgHight, frameRect->size().x, frameRect->size().y));
        // Each picture starts unzoomed and centred in the frame.
        picture->gameObject()->transform.localScale = {1, 1, 1};
        pictureRect->setAnchoredPosition({0, 0});
    }
    setShown(f_.cropScreen, true);
}

// The crop must be a texture of its own, not the crop screen's picture, since that one is
// destroyed at the end.
void PhotoSlots::placeCroppedPhoto(std::shared_ptr<eng::Texture2D> CurrentTexture) {
    eng::GameObject* button = f_.currentButtonTexture.get();
    eng::RawImage* photo = photoOf(button);
    if (!photo || !CurrentTexture) {
        spdlog::warn("cropped photo {} has no photo button to go to", CurrentTexture ? CurrentTexture->name() : "");
        return;
    }
    auto& photos = f_.seletecPhotoImage;
    const std::size_t m = photos.size();
    const std::size_t k = static_cast<std::size_t>(std::max(0, f_.currentPhotoSelectIndex));
    const eng::Ref<eng::RawImage> entry(photo);
    // A button that already shows a texture is being replaced, so its entry is taken out and put
    // back at index k; an empty button's entry goes to the end of the list.
    if (photo->texture) {
        // A replacement keeps its place.
        if (m > 0 && k < m) photos.erase(photos.begin() + static_cast<std::ptrdiff_t>(k));
        destroyTexture(photo->texture);
        if (k <= photos.size())
            photos.insert(photos.begin() + static_cast<std::ptrdiff_t>(k), entry);
        else
            photos.push_back(entry);
    } else {
        photos.push_back(entry);
    }
    showCovering(*photo, std::move(CurrentTexture));
    photo->color = {1, 1, 1, 1};
    if (eng::GameObject* del = deleteControlOf(button)) del->setActive(true);
    // Must follow showCovering: the list refers to the button's image, and spreading reads the
    // texture from there. It also takes the slots off the replaced, already destroyed texture.
    spread();
    // The full-size picture of the crop screen has served.
    if (eng::RawImage* picture = f_.imageToZoom.get()) destroyTexture(picture->texture);
}

void PhotoSlots::spread() {
    const int n = static_cast<int>(f_.seletecPhotoImage.size());
    // Without photos the slots keep what they show, and the remainder by zero is never reached.
    if (n == 0) return;
    for (std::size_t i = 0; i < f_.selectImgsList.size(); ++i) {
        const eng::RawImage* source =
            f_.seletecPhotoImage[static_cast<std::size_t>(photoForSlot(static_cast<int>(i), n))].get();
        const std::shared_ptr<eng::Texture2D> texture = source ? source->texture : nullptr;
        for (auto& image : f_.selectImgsList[i].selectedImgs)
            if (eng::RawImage* raw = image.get()) showCovering(*raw, texture);
    }
}

void PhotoSlots::resetImageEffectAnimation(int output) {
    auto& photos = f_.seletecPhotoImage;
    if (output < 0 || static_cast<std::size_t>(output) >= photos.size()) return;
    photos.erase(photos.begin() + output);
    spread();
}

void PhotoSlots::deleteSelectedPhoto(int index) {
    if (f_.seletecPhotoImage.size() < 2) {
        platform::Toast::show(kDeleteRefusedToast);
    } else if (index >= 0 && static_cast<std::size_t>(index) < f_.photoSelectionSetRaw.size()) {
        eng::GameObject* button = f_.photoSelectionSetRaw[static_cast<std::size_t>(index)].get();
        eng::RawImage* photo = photoOf(button);
        if (photo && photo->texture) {
            // Held in a local, so that the slots can be given other photos and the button cleared
            // before the texture is destroyed.
            std::shared_ptr<eng::Texture2D> removed = photo->texture;
            resetImageEffectAnimation(index);
            photo->texture.reset();
            destroyTexture(removed);
            photo->color = {1, 1, 1, 0};
            if (eng::GameObject* del = deleteControlOf(button)) del->setActive(false);
        }
    }
    // Runs after a refusal too, which simply lays out the unchanged list again.
    resetGalleryImageButtons();
}

// Closes the gap after a removal. With A, B, C on buttons 0 to 2 and B removed, the list refers to
// buttons 0 and 2; button 1 then takes C from button 2, its entry is pointed at button 1, and
// button 2 is cleared. Going upwards matters: each photo is read from its old button before that
// button is overwritten.
void PhotoSlots::resetGalleryImageButtons() {
    auto& photos = f_.seletecPhotoImage;
    const std::size_t n = photos.size();
    for (std::size_t k = 0; k < f_.photoSelectionSetRaw.size(); ++k) {
        eng::GameObject* button = f_.photoSelectionSetRaw[k].get();
        eng::RawImage* photo = photoOf(button);
        eng::GameObject* del = deleteControlOf(button);
        if (!photo) continue;
        if (k < n) {
            const eng::RawImage* entry = photos[k].get();
            showCovering(*photo, entry ? entry->texture : nullptr);
            photo->color = {1, 1, 1, 1};
            if (del) del->setActive(true);
            photos[k] = eng::Ref<eng::RawImage>(photo);
        } else {
            // Only the reference is dropped, not the texture, because a lower button may just have
            // taken over this very photo.
            photo->texture.reset();
            photo->color = {1, 1, 1, 0};
            if (del) del->setActive(false);
        }
    }
}

void PhotoSlots::leaveCropScreen() {
    if (eng::RawImage* picture = f_.imageToZoom.get()) destroyTexture(picture->texture);
    setShown(f_.cropScreen, false);
}
