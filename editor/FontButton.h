#pragma once
// One button of the font picker: the font package `assetBundleURL` (its font is named like it),
// the download badge while the package is not on the device, the download popup with its progress
// text, and the font's name as its sample text, drawn in the button's font once the package is
// there.
//
// A tap stops the editor's playback; without a lyrics block shown it says kNoLyrics. Otherwise,
// with the font loaded it applies it to the lyrics; with the package missing it starts the
// download (the next tap applies the font); with the package present it loads the font from it
// and applies it. A package on the device that does not load is deleted and the button shows its
// badge again, so that the next tap fetches it anew. Taps while its download runs are ignored; a
// tap while the font loads applies it once loaded.

#include <string>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/input/PointerHandlers.h"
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
    eng::Ref<eng::Text> text;  // the sample text, drawn in the button's font

    void setData();
    // The font's name as the button shows it, from its package name.
    static std::string shownName(const std::string& packageName);
    void btnClick();
    void downloadThemes();
    void onPointerClick(eng::PointerEventData&) override { btnClick(); }

    bool isDownloading() const { return downloading_; }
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
            .method("btnClick", &FontButton::btnClick);
    }

private:
    // Loads the font from the package at localPath into newFont; applies it when `apply`.
    eng::Routine loadFont(bool apply);
    void setShown(eng::Ref<eng::GameObject>& object, bool shown);

    bool downloading_ = false;
    bool loading_ = false;
    bool applyWhenLoaded_ = false;  // tapped while the font was loading
};
