#pragma once
// The editor's photos: up to six picked photos held by the photo buttons in order, spread over
// the template's photo slots. A photo button opens the gallery, the picked picture goes to the
// crop screen fitted to the frame's height, and the confirmed crop fills the button (or replaces
// its photo) and is spread again; a photo is removed with its button's delete control and the
// buttons close up.
//
// Spreading rule: with n >= 1 photos, slot i shows photo i mod n on every raw image of the slot
// (three photos over six slots: 0, 1, 2, 0, 1, 2). A photo's texture is shared by its button and
// its slots, never copied; replaced and removed photos are destroyed at once. A photo is never
// stretched: each image shows the centred part of it that has the image's proportions.
//
// The part works on the controller's fields (references, so that the scene sets them on the
// controller) and tells the controller through two hooks: stop playback when the gallery opens,
// and, when the very first pick is cancelled, ask whether to leave the editor (a slip in the
// gallery must not throw away the typed name and the chosen music; "No" keeps the editor).

#include <functional>
#include <memory>
#include <vector>

#include "editor/VeltoAssetbundleData.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

class PhotoSlots {
public:
    static constexpr const char* kDeleteRefusedToast = "To Delete Select more then one Photos.";

    struct Fields {
        std::vector<eng::Ref<eng::GameObject>>& photoSelectionSetRaw;  // the photo buttons, "0" to "5"
        std::vector<eng::Ref<eng::RawImage>>& seletecPhotoImage;       // the picked photos, in button order
        std::vector<selectedImages>& selectImgsList;                   // the photo slots
        int& currentPhotoSelectIndex;
        eng::Ref<eng::GameObject>& currentButtonTexture;
        eng::Ref<eng::GameObject>& cropScreen;
        eng::Ref<eng::GameObject>& loadingScreen;
        eng::Ref<eng::RawImage>& imageToZoom;  // the picture on the crop screen
        eng::Ref<eng::Image>& refrenceImg;     // the crop frame
    };
    struct Hooks {
        std::function<void()> stopPlayback;
        std::function<void()> askToLeaveEditor;
    };

    PhotoSlots(eng::Component& host, Fields fields, Hooks hooks) : host_(host), f_(fields), hooks_(std::move(hooks)) {}

    // The part of the registered controller (for the photo buttons), or null.
    static PhotoSlots* instance();
    void registerInstance();
    void unregisterInstance();

    // Opens the gallery for a button; a button past the photos fills the first empty one.
    void PickImage(int buttonIndex);
    // Fits the picked picture to the crop frame's height, its aspect kept, and shows the crop screen.
    void setTransform(float ImgHight, float ImgWidth);
    // A cropped photo into the button being filled (a new photo, or a replacement at its place).
    void placeCroppedPhoto(std::shared_ptr<eng::Texture2D> CurrentTexture);
    // Removes the photo at `output` from the picked list and spreads the rest.
    void resetImageEffectAnimation(int output);
    // Puts photo k on button k for k < n, clears the buttons after them.
    void resetGalleryImageButtons();
    // The delete control of button `index`: refused (toast) with fewer than two photos.
    void deleteSelectedPhoto(int index);
    // Backs out of the crop screen: drops its picture; the photos stay as they were.
    void leaveCropScreen();

    // Slot i shows photo i mod n.
    void spread();
    // Which photo slot i shows with n photos (the spreading rule).
    static int photoForSlot(int slot, int n) { return n > 0 ? slot % n : -1; }

    // Puts a photo on an image without stretching it: the image shows the largest centred part of
    // the photo that has the image's own proportions (the rest is cut off, as a photo in a frame).
    static void showCovering(eng::RawImage& image, std::shared_ptr<eng::Texture2D> texture);
    // The same for the photo an image already shows, after its rectangle changed shape.
    static void refit(eng::RawImage& image) { showCovering(image, image.texture); }

private:
    void onPicked(int outcome, std::shared_ptr<eng::Texture2D> texture);
    eng::RawImage* photoOf(const eng::GameObject* button) const;
    eng::GameObject* deleteControlOf(const eng::GameObject* button) const;
    eng::Component& host_;
    Fields f_;
    Hooks hooks_;
};
