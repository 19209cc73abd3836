#pragma once
// The lyrics and magic theme pickers of the editor, built from the catalogs the catalog chain
// keeps in the cache: the magic picker has a button per category of its category catalog and a
// list of theme buttons per category (the first filled at once, the others on their first tap);
// the lyrics picker is one list after its fixed "None" button, grouped by the themes' categories:
// a row of category toggles (in the order the catalog first names them) shows one category's
// themes at a time, the first category's at the start. Themes without a category show in every
// group; a catalog without categories has no row and shows every theme. The manager loads each button's
// thumbnail (cached after the first fetch), downloads a theme's package for the button that asks,
// with that button's progress, and hands a theme object to the editor's theme switch.
//
// The first manager made registers itself as _instance. Each picker is built once per run: five
// seconds after the manager starts, or earlier when the editor opens a template, or, when its
// catalog is not in the cache yet, as soon as it is.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/Home_cat_button.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "platform/HttpClient.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

class SetThemeDetailsOnButton;

class LyricsThemeManager : public eng::Component {
    GLIMMORA_COMPONENT(LyricsThemeManager)
public:
    static inline eng::Ref<LyricsThemeManager> _instance;
    // The size of a lyrics theme button, in UI units.
    static constexpr float kLyricsButtonWidth = 137.4f, kLyricsButtonHeight = 244.2f;

    eng::Ref<eng::GameObject> setThemePrefabButton;
    eng::Ref<eng::GameObject> theme_catButton;
    eng::Ref<eng::GameObject> theme_catButton_catScrollParent;
    eng::Ref<eng::GameObject> theme_catButton_catScrollPrefab;
    eng::Ref<eng::GameObject> theme_catButton_ScrollerParent;
    eng::Ref<eng::GameObject> theme_catButton_ThemeSelection;
    eng::Ref<eng::ToggleGroup> theme_catButton_toggleGroup;
    std::vector<eng::Ref<eng::GameObject>> theme_catButton_ScrollingObject;
    eng::Ref<eng::GameObject> setLyricsParentButton;
    eng::Ref<eng::ToggleGroup> lyricsToggleGrp;
    eng::Ref<eng::GameObject> appliedLyricsHolder;
    eng::Ref<eng::GameObject> DataSettingLoading;
    // The lyrics picker's category row and its toggle template (a Toggle with a "Label" text).
    eng::Ref<eng::GameObject> lyricsCategoryParent;
    eng::Ref<eng::GameObject> lyricsCategoryButton;
    int totalCategory = 0;
    std::uint64_t totalData = 0;

    void setDetailsButtons();
    void setThemes();
    void setThemesLoading();
    void resetThemeDetails(Home_cat_button* cat);
    void resetThemes(Home_cat_button* cat);
    void resetThemeButtons();
    void setThemeTexture(std::string url, eng::Ref<SetThemeDetailsOnButton> themeImg, bool isMagic);
    void fetchTheme(std::string assetBundleURL, eng::Ref<SetThemeDetailsOnButton> theme,
                    eng::Ref<eng::Text> downloadPercentage1, std::string imagePath, bool isMagic);
    void setNewMagicTheme(eng::GameObject* theme);
    void setNewLyricsTheme(eng::GameObject* theme);
    // Shows the lyrics themes of one category (and those without one), hides the others.
    void showLyricsCategory(const std::string& category);
    const std::string& shownLyricsCategory() const { return lyricsCategory_; }

    // The theme the user picked last of each kind (none: "None" for the lyrics); a theme whose
    // package arrives after another pick of its kind is not applied.
    void notePick(bool lyrics, SetThemeDetailsOnButton* button);
    bool isLatestPick(const SetThemeDetailsOnButton& button) const;
    // The theme of each kind last handed to the editor (none: "None", or nothing yet).
    void noteApplied(bool lyrics, SetThemeDetailsOnButton* button);
    bool isApplied(const SetThemeDetailsOnButton& button) const;
    // Every theme tile of a kind shows chosen exactly when it is the applied one ("None" when the
    // lyrics were switched off).
    void showApplied(bool lyrics);

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void reflect(eng::TypeBuilder<LyricsThemeManager>& t);

private:
    eng::Routine buildLater();
    void buildMagicPicker();
    static void fitRowToButtons(eng::GameObject* row);
    // Whether a picker holds its buttons (or has no place in the scene for them).
    bool magicBuilt() const;
    bool lyricsBuilt() const;
    eng::Routine thumbnail(std::string name, eng::Ref<SetThemeDetailsOnButton> button, bool isLyrics);
    eng::Routine download(std::string name, eng::Ref<SetThemeDetailsOnButton> button, eng::Ref<eng::Text> progress,
                          bool isLyrics);
    // The progress text of a download in flight; the size probe's answer goes to probed.
    eng::Routine showProgress(std::string url, std::shared_ptr<platform::HttpRequest> request,
                              eng::Ref<eng::Text> progress, std::optional<std::uint64_t>* probed);
    // Fills a category's list with the magic themes whose category is `category`.
    void fillCategory(eng::GameObject* list, const std::string& category);
    SetThemeDetailsOnButton* makeButton(eng::GameObject* parent, eng::ToggleGroup* group);
    // The category row of the lyrics picker, one toggle per category in order.
    void makeLyricsCategories(const std::vector<std::string>& categories);
    // Whether a lyrics button belongs to the category shown (magic buttons always do).
    bool inShownCategory(const SetThemeDetailsOnButton* button) const;

    struct LyricsEntry {
        eng::Ref<eng::GameObject> button;
        std::string category;
    };
    std::vector<LyricsEntry> lyricsButtons_;
    eng::Ref<SetThemeDetailsOnButton> latestMagic_, latestLyrics_, appliedMagic_, appliedLyrics_;
    bool lyricsOff_ = false;  // "None" was applied last
    std::string lyricsCategory_;
    std::vector<eng::Subscription> lyricsCategoryLinks_;
};
