#pragma once
// A button of the lyrics or magic theme picker. The picker fills in the catalog's values and calls
// setData; a tap stops the editor's playback and picks the theme: a package not on the device yet
// is downloaded first, with this button's own progress, and applied once it is there, unless the
// user picked another theme of the same kind meanwhile; a package on the device is loaded once
// (its object kept, switched off, under the button) and handed to the editor on every tap.
//
// The tile's toggle (its chosen mark) is on only while its theme is the one applied: a tap that
// starts a download leaves it off (the download popup shows the progress instead), and it goes on
// when the theme is handed to the editor.
//
// A package is on the device whole or not at all (the download keeps only a whole body). One that
// does not load, or holds no object of its name, is deleted, so that the next tap fetches it
// again; the editor stays as it was and a toast says so.

#include <string>

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

class LyricsThemeManager;

class SetThemeDetailsOnButton : public eng::Component, public eng::PointerClickHandler {
    GLIMMORA_COMPONENT(SetThemeDetailsOnButton)
public:
    static constexpr const char* kNoLyrics = "Lyrics Not Supported on This Audio Song...";
    static constexpr const char* kBroken = "Something Went Wrong. Please Try Again...";

    std::string assetBundleURL;               // the package name, also the name of its object
    eng::Ref<eng::GameObject> theme;          // the loaded theme object; none until loaded
    eng::Ref<eng::GameObject> downloadBadge;  // shown while the package is not on the device
    std::string imgPath;                      // the thumbnail name
    std::string crcNo;                        // the catalog's checksum text, carried only
    bool isFont = false;
    bool isLyrics = false;
    eng::Ref<LyricsThemeManager> _magicEffectManager;
    eng::Ref<eng::GameObject> downloadPopup;  // the download overlay with the progress text
    eng::Ref<eng::Text> downloadPercentage;
    eng::Ref<eng::RawImage> image;  // the thumbnail
    std::string themeName;          // the catalog's name of the theme, shown on the tile
    eng::Ref<eng::Text> nameLabel;
    std::string localPath;

    void setData();
    void btnClick();
    void setThemeNewWay();
    void setLyricsNewWay();
    void downloadThemes();
    void downloadLyrics();

    // The manager's download ended: with success the package is on the device.
    void downloadEnded(bool succeeded);
    bool isDownloading() const { return downloading_; }
    // Whether the tile shows its theme as the one chosen.
    bool isChosen() const;
    // Its package is being loaded (after its download, or for its first use).
    bool isLoading() const { return loading_; }

    void onPointerClick(eng::PointerEventData&) override { btnClick(); }
    static void reflect(eng::TypeBuilder<SetThemeDetailsOnButton>& t);

private:
    // The theme's branch of a tap: download, or load and apply.
    void applyOrFetch();
    // Loads the package's object into theme and hands it to the editor when it is still the
    // user's latest pick of its kind.
    static eng::Routine loadTheme(eng::Ref<SetThemeDetailsOnButton> self);
    void startLoading();
    void apply();
    // Shows the tile as chosen or not, whatever its toggle made of the tap.
    void showChosen(bool chosen);
    void refuse(const std::string& why);

    bool downloading_ = false;
    bool loading_ = false;
    // Puts the toggle back whenever a tap switched it: the tile is chosen only by an apply.
    eng::Subscription chosenGuard_;
};
