#pragma once
// The font picker of the editor: 5 s after it starts it reads the cached font catalog (the
// enciphered "FONT_CONTENT" list) and makes one font button per entry, in order, from its button
// template, all in one toggle group. An entry's optional "android_thumbnail" names the font's
// sample picture beside the packages on the font server: fetched once into the fonts folder, it
// shows on the button until the font itself is loaded. It downloads a font package for a button (the button's
// progress text follows the download) and applies a font to every text of every text group of
// the editor's current lyrics block.
//
// A font package is whole or absent: a download that fails, or a package that does not load as a
// package holding a font of its own name, is deleted, the button goes back to "not downloaded",
// the popup and the loading indicator close and the toast kDownloadFailed says so; the lyrics keep
// their fonts.

#include <cstdint>
#include <string>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

class FontButton;
class LyricalSync;

class FontManager : public eng::Component {
    GLIMMORA_COMPONENT(FontManager)
public:
    static constexpr const char* kDownloadFailed = "Something Went Wrong. Please Try Again...";
    static constexpr float kBuildDelay = 5;

    // The first font manager created; null while none is alive.
    static FontManager* instance() { return instance_.get(); }

    eng::Ref<eng::GameObject> setThemePrefabButton;  // the font button template (inactive)
    eng::Ref<eng::ToggleGroup> magicToggleGrp;
    eng::Ref<eng::GameObject> setThemeParentButton;  // parent of the font buttons
    eng::Ref<eng::GameObject> DataSettingLoading;    // shown while a font is prepared
    std::uint64_t totalData = 0;                     // the size probe's answer for the download in progress

    // Builds the picker from the cached catalog; a missing or unreadable catalog leaves it empty.
    void setDetailsButtons();
    // Builds the picker if it holds no button.
    void resetThemeButtons();
    // Downloads the font package for `button`; its progress text shows the percentage.
    void fetchTheme(std::string assetBundleURL, FontButton* button, eng::Text* downloadPercentage1);
    // Shows the cached sample picture `name` on the button, fetching it first when not cached.
    void setSampleTexture(std::string name, eng::Ref<FontButton> button);
    void setNewMagicTheme(const std::string& font) { setNewLyricsTheme(font); }
    // Sets `font` on every text of the editor's current lyrics block, then hides the indicator.
    void setNewLyricsTheme(const std::string& font);

    int buttonCount() const;

    // The font the user picked last; one whose package arrives after another pick is not applied.
    void notePick(FontButton* button) { latestPick_ = eng::Ref<FontButton>(button); }
    bool isLatestPick(const FontButton& button) const { return latestPick_.get() == &button; }
    // The font last applied: its tile alone shows chosen.
    void noteApplied(FontButton* button);
    // Only the applied font's tile shows chosen.
    void showApplied();
    // Whether the button's font is the one the current lyrics block shows (a lyrics block that
    // replaced the one it was applied to shows its own fonts).
    bool isApplied(const FontButton& button) const;

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<FontManager>& t) {
        t.field("setThemePrefabButton", &FontManager::setThemePrefabButton)
            .field("magicToggleGrp", &FontManager::magicToggleGrp)
            .field("setThemeParentButton", &FontManager::setThemeParentButton)
            .field("DataSettingLoading", &FontManager::DataSettingLoading)
            .method("setDetailsButtons", &FontManager::setDetailsButtons)
            .method("resetThemeButtons", &FontManager::resetThemeButtons);
    }

private:
    eng::Routine buildLater();
    eng::Routine sample(std::string name, eng::Ref<FontButton> button);
    eng::Routine download(std::string name, eng::Ref<FontButton> button, eng::Ref<eng::Text> progress);
    void failDownload(const std::string& path, FontButton* button, const std::string& why);
    void showLoading(bool shown);

    bool built_ = false;  // the first build has run
    eng::Ref<FontButton> latestPick_, applied_;
    eng::Ref<LyricalSync> appliedTo_;  // the lyrics block the applied font was set on
    static inline eng::Ref<FontManager> instance_;
};
