#pragma once
// One button of the font picker: the font package `assetBundleURL` (its font is named like it),
// the download badge while the package is not on the device, the download popup with its progress
// text, and the font's name as its sample text, drawn in the button's font once the package is
// there. Until then a sample picture of the font (from the catalog), when the button has one,
// stands in for the text, so that the font shows in its own face before it is downloaded.
//
// A tap stops the editor's playback; without a lyrics block shown it says kNoLyrics. Otherwise it
// picks the font: loaded, it is applied to the lyrics at once; with the package missing the
// download starts and the font is applied once it is there, unless the user picked another font
// meanwhile; with the package present the font is loaded from it and applied. A package on the
// device that does not load is deleted and the button shows its badge again, so that the next tap
// fetches it anew. A tap while its download runs or its font loads only renews the pick.
//
// The tile's toggle (its chosen mark) is on only while its font is the one applied: a tap that
// starts a download leaves it off (the popup shows the progress), and it goes on with the font.

#include <string>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/Subscription.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

class FontManager;

class FontButton : public eng::Component, public eng::PointerClickHandler {
    GLIMMORA_COMPONENT(FontButton)
public:
    static constexpr const char* kNoLyrics = "Please Add Lyrics To Apply Fonts.";

    std::string assetBundleURL;  // the package name from the catalog
    std::string crcNo;           // the catalog's checksum text, carried only
    bool isFont = true;
    std::string newFont;  // the value for Text::font once loaded; empty until then
    std::string localPath;
    eng::Ref<eng::GameObject> downloadBadge;
    eng::Ref<eng::GameObject> downloadPopup;
    eng::Ref<eng::Text> downloadPercentage;
    eng::Ref<eng::Text> text;             // the sample text, drawn in the button's font
    eng::Ref<eng::RawImage> sampleImage;  // the font's sample picture, shown until the font is loaded

    void setData();
    // The font's name as the button shows it, from its package name.
    static std::string shownName(const std::string& packageName);
    void btnClick();
    void downloadThemes();
    void onPointerClick(eng::PointerEventData&) override { btnClick(); }

    bool isDownloading() const { return downloading_; }
    bool isLoading() const { return loading_; }
    // Whether the tile shows its font as the one chosen.
    bool isChosen() const;
    // Shows the tile as chosen or not, whatever its toggle made of the tap.
    void showChosen(bool chosen);
    // Shows the font's sample picture in place of the text while the font is not loaded.
    void setSamplePicture(std::shared_ptr<eng::Texture2D> picture);
    // Whether the sample picture stands in for the text now.
    bool showsSamplePicture() const;
    // Told by the manager when a download ended (whole or not).
    void downloadEnded(bool whole);

    void onEnable() override;

    static void reflect(eng::TypeBuilder<FontButton>& t) {
        t.field("assetBundleURL", &FontButton::assetBundleURL)
            .field("crcNo", &FontButton::crcNo)
            .field("isFont", &FontButton::isFont)
            .field("newFont", &FontButton::newFont)
            .field("localPath", &FontButton::localPath)
            .field("downloadBadge", &FontButton::downloadBadge)
            .field("downloadPopup", &FontButton::downloadPopup)
            .field("downloadPercentage", &FontButton::downloadPercentage)
            .field("text", &FontButton::text)
            .field("sampleImage", &FontButton::sampleImage)
            .method("btnClick", &FontButton::btnClick);
    }

private:
    // Loads the font from the package at localPath into newFont (and the sample text); applies it
    // when the user picked it and has picked no other font since.
    static eng::Routine loadFont(eng::Ref<FontButton> self);
    // Starts loadFont on this button, or on a host that stays active when the button is hidden.
    void startLoading(const char* why);
    void apply();
    void setShown(eng::Ref<eng::GameObject>& object, bool shown);
    // The picture while the font is not loaded and a picture is there, the text otherwise.
    void showSample();

    bool downloading_ = false;
    bool loading_ = false;
    bool picked_ = false;  // tapped, and its font not applied yet
    // Puts the toggle back whenever a tap switched it: the tile is chosen only by an apply.
    eng::Subscription chosenGuard_;
};
