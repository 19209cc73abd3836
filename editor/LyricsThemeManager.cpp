/*
 * Builds the magic and lyrics theme pickers from cached JSON catalogs, fetches thumbnails and
 * packages for their buttons, and tracks which theme was picked and which applied. A delayed
 * routine calls setDetailsButtons() until both pickers are built or their catalogs are on disk.
 * Child counts in the scene, not flags, tell whether a picker exists, so repeated calls add
 * nothing. Buttons start the thumbnail and download routines, which look their button up again
 * after waiting, since it may be gone by then. The lyrics entries and the shown category are
 * shared by the category toggles, the thumbnail routine and the marking of the applied tile.
 */
#include "editor/LyricsThemeManager.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/DataFolders.h"
#include "content/FileDownload.h"
#include "content/NumberFormat.h"
#include "content/ThumbnailCache.h"
#include "editor/NoneTheme.h"
#include "editor/SetThemeDetailsOnButton.h"
#include "editor/ThemeScrollerBack.h"
#include "editor/ThemeSwitch.h"
#include "engine/JsonReader.h"
#include "engine/Scene.h"
#include "engine/TextureLoader.h"
#include "engine/packages/PackageCache.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// An empty reference is skipped, so callers can pass scene objects that were not assigned.
void setShown(const eng::Ref<eng::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

// The cached catalog of an address, parsed, with its list under `key`; nullopt when the file is
// missing or unreadable (the picker then stays empty).
std::optional<json> catalogList(const char* folder, const std::string& address, const char* key) {
    // No file name for this address ends the lookup the same way as a file that cannot be opened:
    // nullopt, without a log line.
    const auto file = DataFolders::cacheFileFor(folder, address);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    try {
        json doc = eng::parseJsonLimited(text.str());
        // at() throws when the key is absent or the document is not an object, so those cases
        // reach the same catch as malformed JSON. The list is copied out because doc ends with
        // this block.
        json list = doc.at(key);
        if (!list.is_array()) throw std::runtime_error(std::string(key) + " is not a list");
        return list;
    } catch (const std::exception& e) {
        spdlog::warn("theme catalog {} unreadable: {}", *file, e.what());
        return std::nullopt;
    }
}

// Reads a string field without throwing: a record that is not an object, a missing key or a value
// of another type gives an empty string. For example {"name": 5} read with "name" gives "", not
// "5".
std::string textOf(const json& record, const char* key) {
    if (!record.is_object()) return {};
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The registered names are plain literals, so renaming a member leaves its registered name as it
// was; the two have to be kept in step by hand.
void LyricsThemeManager::reflect(eng::TypeBuilder<LyricsThemeManager>& t) {
    t.field("setThemePrefabButton", &LyricsThemeManager::setThemePrefabButton)
        .field("theme_catButton", &LyricsThemeManager::theme_catButton)
        .field("theme_catButton_catScrollParent", &LyricsThemeManager::theme_catButton_catScrollParent)
        .field("theme_catButton_catScrollPrefab", &LyricsThemeManager::theme_catButton_catScrollPrefab)
        .field("theme_catButton_ScrollerParent", &LyricsThemeManager::theme_catButton_ScrollerParent)
        .field("theme_catButton_ThemeSelection", &LyricsThemeManager::theme_catButton_ThemeSelection)
        .field("theme_catButton_toggleGroup", &LyricsThemeManager::theme_catButton_toggleGroup)
        .field("setLyricsParentButton", &LyricsThemeManager::setLyricsParentButton)
        .field("lyricsToggleGrp", &LyricsThemeManager::lyricsToggleGrp)
        .field("appliedLyricsHolder", &LyricsThemeManager::appliedLyricsHolder)
        .field("DataSettingLoading", &LyricsThemeManager::DataSettingLoading)
        .field("lyricsCategoryParent", &LyricsThemeManager::lyricsCategoryParent)
        .field("lyricsCategoryButton", &LyricsThemeManager::lyricsCategoryButton)
        .method("setDetailsButtons", &LyricsThemeManager::setDetailsButtons)
        .method("resetThemeButtons", &LyricsThemeManager::resetThemeButtons);
}

// A later manager does not replace a live one: _instance changes here only while it is empty.
void LyricsThemeManager::awake() {
    if (!_instance) _instance = eng::Ref<LyricsThemeManager>(this);
}

// Only the registered manager clears _instance, so destroying a second one leaves the first
// reachable.
void LyricsThemeManager::onDestroy() {
    if (_instance.get() == this) _instance = {};
}

// The package cache is cleared before anything is built; download() waits for
// PackageCache::ready() before it fetches.
void LyricsThemeManager::start() {
    eng::PackageCache::clear();
    startRoutine(buildLater(), "theme pickers");
}

// The pickers may already exist when the delay ends, because setDetailsButtons() is public; its
// checks make the call here harmless then.
eng::Routine LyricsThemeManager::buildLater() {
    co_await eng::WaitForSeconds{5};
    setDetailsButtons();
    // A catalog the catalog chain stores later (a slow server, an editor opened early) fills its
    // picker then: each picker is built once, as soon as its catalog is there.
    auto cached = [](const char* folder, const std::string& address) {
        const auto file = DataFolders::cacheFileFor(folder, address);
        return file && fs::exists(*file);
    };
    // A picker stops being waited for when it is built or when its catalog files exist. The second
    // condition matters for a catalog that is present but unreadable or empty: it never yields a
    // button, and testing only for buttons would poll every second without end. The magic picker
    // needs both of its catalogs, the lyrics picker one.
    auto waiting = [&] {
        const bool magic = magicBuilt() || (cached(DataFolders::kMagicEffects, Const::magic_effect_category_json) &&
                                            cached(DataFolders::kMagicEffects, Const::magic_effect_data_json));
        const bool lyrics = lyricsBuilt() || cached(DataFolders::kBeatEffects, Const::lyrics_content_data_json);
        return !magic || !lyrics;
    };
    while (waiting()) {
        co_await eng::WaitForSeconds{1};
        setDetailsButtons();
    }
}

// A missing parent counts as built, as there is nowhere to put buttons and waiting would not help.
// The category row starts without children, so one child is enough to prove the build.
bool LyricsThemeManager::magicBuilt() const {
    auto* categoryParent = theme_catButton_catScrollParent.get();
    return !categoryParent || categoryParent->childCount() > 0;
}

// The threshold is 1 rather than 0 because the fixed "None" button is already a child: a count of
// 1 means not built, 2 or more means built.
bool LyricsThemeManager::lyricsBuilt() const {
    auto* parent = setLyricsParentButton.get();
    return !parent || parent->childCount() > 1;
}

// Can be called repeatedly. The magic check is made here, while setThemesLoading() makes its own
// check on the lyrics list.
void LyricsThemeManager::setDetailsButtons() {
    // The two pickers are built independently, each once: the lyrics catalog may arrive after
    // the magic ones.
    if (!magicBuilt()) buildMagicPicker();
    setThemesLoading();
}

// Expects an empty category row, which setDetailsButtons() checks through magicBuilt().
void LyricsThemeManager::buildMagicPicker() {
    auto* categoryParent = theme_catButton_catScrollParent.get();
    theme_catButton_ScrollingObject.clear();
    eng::Scene* scene = this->scene();
    const auto contentFile = DataFolders::cacheFileFor(DataFolders::kMagicEffects, Const::magic_effect_data_json);
    // The content catalog must exist before any category button is made. Once a button exists
    // magicBuilt() is true and this method is not run again, so the first list would miss its
    // filling by setThemes().
    if (contentFile && fs::exists(*contentFile)) {
        if (auto categories =
                catalogList(DataFolders::kMagicEffects, Const::magic_effect_category_json, "MAGIC_CATEGORY")) {
            // Counts the catalog's entries, including nameless ones that get no button.
            totalCategory = static_cast<int>(categories->size());
            for (std::size_t i = 0; i < categories->size(); ++i) {
                // Every category of the catalog gets its button, so that the themes of each can
                // be reached; a nameless entry has no themes to list.
                const std::string name = textOf((*categories)[i], "name");
                if (name.empty() || !theme_catButton || !theme_catButton_catScrollPrefab ||
                    !theme_catButton_ScrollerParent)
                    continue;
                eng::GameObject* button = scene->instantiate(*theme_catButton, categoryParent);
                // The object's name is also the key: setThemes() and resetThemes() pass it to
                // fillCategory(), which compares it with each theme's category. Changing it would
                // leave the list empty.
                button->name = name;
                button->setActive(true);
                if (auto* label = button->find("Label"))
                    if (auto* text = label->getComponent<eng::Text>()) text->text = name;
                eng::GameObject* list =
                    scene->instantiate(*theme_catButton_catScrollPrefab, theme_catButton_ScrollerParent.get());
                list->name = name + "_ContentScroll";
                // Shown with its button's toggle: the lists lie over one another.
                list->setActive(i == 0);
                if (auto* back = list->getComponentInChildren<ThemeScrollerBack>(true)) {
                    back->ownParent = theme_catButton_ThemeSelection;
                    back->themeButtonParent = theme_catButton_ScrollerParent;
                }
                // The button keeps a reference to its own list, through which resetThemeDetails()
                // later finds what to fill.
                if (auto* cat = button->getComponent<Home_cat_button>()) {
                    cat->catImg_path = Const::magic_effect_category_icon_path + textOf((*categories)[i], "image");
                    cat->isThemeCat = true;
                    cat->ownParent = theme_catButton_ThemeSelection;
                    cat->themeButtonParent = theme_catButton_ScrollerParent;
                    cat->cat_ScrollerObject = eng::Ref<eng::GameObject>(list);
                }
                if (auto* toggle = button->getComponent<eng::Toggle>()) {
                    toggle->setIsOnWithoutNotify(i == 0);
                    toggle->setGroup(theme_catButton_toggleGroup.get());
                }
                // Kept in catalog order, since setThemes() takes the front entry as the first
                // category.
                theme_catButton_ScrollingObject.push_back(eng::Ref<eng::GameObject>(button));
            }
        }
        // Runs even when the category catalog could not be read; the vector was cleared above, so
        // setThemes() then returns at once.
        setThemes();
    }
    fitRowToButtons(categoryParent);
}

// With paddings of 10 and 10, a spacing of 5 and three active buttons 100 wide, the row becomes 20
// + 300 + 2 * 5 = 330 wide. Inactive children count neither for width nor for spacing, and a row
// without buttons keeps just its padding.
void LyricsThemeManager::fitRowToButtons(eng::GameObject* row) {
    // The category row scrolls inside its view: it is as wide as its buttons, so that the last one
    // can be scrolled to and no empty space beyond it.
    auto* rect = row ? row->getComponent<eng::RectTransform>() : nullptr;
    auto* layout = row ? row->getComponent<eng::HorizontalLayoutGroup>() : nullptr;
    if (!rect || !layout) return;
    float width = layout->padding.left + layout->padding.right;
    int shown = 0;
    for (auto& child : row->children())
        if (child->activeSelf())
            if (auto* r = child->getComponent<eng::RectTransform>()) {
                width += r->sizeDelta.x;
                ++shown;
            }
    // Spacing lies between buttons, so there is one gap fewer than buttons; the test keeps an
    // empty row from getting a negative gap.
    if (shown > 1) width += layout->spacing * static_cast<float>(shown - 1);
    rect->sizeDelta.x = width;
}

// Returns null when the template or parent is missing, or when the template has no
// SetThemeDetailsOnButton; callers stop building on null. The toggle starts off, without
// notifying, so making a tile does not look like a pick.
SetThemeDetailsOnButton* LyricsThemeManager::makeButton(eng::GameObject* parent, eng::ToggleGroup* group) {
    if (!setThemePrefabButton || !parent) return nullptr;
    eng::GameObject* object = scene()->instantiate(*setThemePrefabButton, parent);
    object->setActive(true);
    if (auto* toggle = object->getComponent<eng::Toggle>()) {
        toggle->setIsOnWithoutNotify(false);
        toggle->setGroup(group);
    }
    return object->getComponent<SetThemeDetailsOnButton>();
}

// Appends to the list without clearing it, so a caller that may run twice has to check for
// existing tiles first, as resetThemeDetails() does. The catalog is read and parsed again on each
// call.
void LyricsThemeManager::fillCategory(eng::GameObject* list, const std::string& category) {
    auto contents = catalogList(DataFolders::kMagicEffects, Const::magic_effect_data_json, "MAGIC_CONTENT");
    if (!contents || !list) return;
    auto* scroll = list->getComponentInChildren<eng::ScrollRect>(true);
    // Tiles go into the scroll view's content when there is one, otherwise straight into the list.
    // resetThemeDetails() resolves the same target to test for emptiness, so the two must stay
    // alike.
    eng::GameObject* content = scroll && scroll->content ? scroll->content->gameObject() : list;
    auto* group = scroll ? scroll->gameObject()->getComponent<eng::ToggleGroup>() : nullptr;
    for (const auto& record : *contents) {
        // The match is exact, including case. A record without a readable category gives "" and is
        // skipped, as category buttons always have a name.
        if (textOf(record, "magic_cat_name") != category) continue;
        auto* button = makeButton(content, group);
        if (!button) return;
        button->gameObject()->name = textOf(record, "android_velto_asset");
        button->imgPath = textOf(record, "magic_thumbnail");
        button->themeName = textOf(record, "magic_name");
        button->assetBundleURL = textOf(record, "android_velto_asset");
        button->crcNo = textOf(record, "android_velto_crc");
        button->isLyrics = false;
        // Called last, when all the fields above hold this record's values.
        button->setData();
    }
}

void LyricsThemeManager::setThemes() {
    // The first category's list is filled at once with its own themes (the others on their first
    // tap); without a category there is no list to take them.
    if (theme_catButton_ScrollingObject.empty()) return;
    // The button's object name is the category name that buildMagicPicker() gave it.
    auto* cat = theme_catButton_ScrollingObject.front()->getComponent<Home_cat_button>();
    if (!cat) return;
    fillCategory(cat->cat_ScrollerObject.get(), cat->gameObject()->name);
}

// Returns without a change when the catalog is unreadable or the parent is missing, so a later
// call can still build the list.
void LyricsThemeManager::setThemesLoading() {
    auto contents = catalogList(DataFolders::kBeatEffects, Const::lyrics_content_data_json, "LYRICS_CONTENT");
    auto* parent = setLyricsParentButton.get();
    if (!contents || !parent) return;
    // Built once: the fixed "None" button is the list's only child before.
    if (parent->childCount() > 1) return;
    lyricsButtons_.clear();
    std::vector<std::string> categories;
    for (const auto& record : *contents) {
        const std::string category = textOf(record, "lyrics_cat_name");
        // Collects each category once, in order of first appearance: themes of Pop, Rock, Pop and
        // one without a category give Pop, Rock.
        if (!category.empty() && std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(category);
        auto* button = makeButton(parent, lyricsToggleGrp.get());
        if (!button) return;
        if (auto* rect = button->gameObject()->getComponent<eng::RectTransform>())
            rect->sizeDelta = {kLyricsButtonWidth, kLyricsButtonHeight};
        button->gameObject()->name = textOf(record, "android_velto_asset");
        button->imgPath = textOf(record, "lyrics_thumbnail");
        button->themeName = textOf(record, "lyrics_name");
        button->assetBundleURL = textOf(record, "android_velto_asset");
        button->crcNo = textOf(record, "android_velto_crc");
        button->isLyrics = true;
        // Listed before setData(), so that inShownCategory() already knows the button's category
        // if a thumbnail is asked for; an unlisted button would count as shown.
        lyricsButtons_.push_back({eng::Ref<eng::GameObject>(button->gameObject()), category});
        button->setData();
    }
    makeLyricsCategories(categories);
    // Without categories the empty string is passed. Every entry then has an empty category too,
    // so all themes show.
    showLyricsCategory(categories.empty() ? std::string() : categories.front());
}

// Without a row or a toggle template nothing is made, and the lyrics list still works with its
// first category shown.
void LyricsThemeManager::makeLyricsCategories(const std::vector<std::string>& categories) {
    auto* row = lyricsCategoryParent.get();
    if (!row || !lyricsCategoryButton) return;
    // The links to former toggles go before the toggles do. The row is then emptied from its last
    // child with destroyImmediate, as the loop tests childCount() and needs it to drop on each
    // pass.
    lyricsCategoryLinks_.clear();
    while (row->childCount() > 0) scene()->destroyImmediate(row->child(row->childCount() - 1));
    row->setActive(!categories.empty());
    auto* group = row->getComponent<eng::ToggleGroup>();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        eng::GameObject* object = scene()->instantiate(*lyricsCategoryButton, row);
        object->name = categories[i];
        object->setActive(true);
        if (auto* label = object->find("Label"))
            if (auto* text = label->getComponent<eng::Text>()) text->text = categories[i];
        auto* toggle = object->getComponent<eng::Toggle>();
        // A template without a Toggle still leaves a labelled object in the row, but it selects
        // nothing.
        if (!toggle) continue;
        // The first toggle matches the category that setThemesLoading() shows right after this.
        // Its state is set before the listener is added, so building the row does not switch
        // categories.
        toggle->setIsOnWithoutNotify(i == 0);
        toggle->setGroup(group);
        // The name is captured by copy, because categories refers to a local vector of
        // setThemesLoading() that is gone when the user taps.
        lyricsCategoryLinks_.push_back(toggle->onValueChanged.addListener([this, name = categories[i]](bool on) {
            // Only the toggle turned on acts; reacting to one turned off would bring back the
            // category being left.
            if (on) showLyricsCategory(name);
        }));
    }
}

void LyricsThemeManager::showLyricsCategory(const std::string& category) {
    // Remembered for thumbnails still loading: thumbnail() sets its button's visibility at the end
    // and asks inShownCategory(), which compares with this value.
    lyricsCategory_ = category;
    for (const auto& entry : lyricsButtons_)
        if (auto* b = entry.button.get()) b->setActive(entry.category.empty() || entry.category == category);
}

// Buttons not found among the lyrics entries, such as the magic ones, count as shown.
bool LyricsThemeManager::inShownCategory(const SetThemeDetailsOnButton* button) const {
    for (const auto& entry : lyricsButtons_)
        if (entry.button.get() == button->gameObject())
            return entry.category.empty() || entry.category == lyricsCategory_;
    return true;
}

// Fills a category's list only while it is empty, so repeated calls do not double its tiles. A
// category with no matching themes stays empty and is looked up again each time.
void LyricsThemeManager::resetThemeDetails(Home_cat_button* cat) {
    if (!cat) return;
    auto* list = cat->cat_ScrollerObject.get();
    if (!list) return;
    auto* scroll = list->getComponentInChildren<eng::ScrollRect>(true);
    eng::GameObject* content = scroll && scroll->content ? scroll->content->gameObject() : list;
    if (content->childCount() == 0) resetThemes(cat);
}

// Fills without the emptiness check; resetThemeDetails() is the guarded way in.
void LyricsThemeManager::resetThemes(Home_cat_button* cat) {
    if (cat) fillCategory(cat->cat_ScrollerObject.get(), cat->gameObject()->name);
}

// Exactly one child means that only the fixed "None" button is there, so the lyrics list is still
// to be built.
void LyricsThemeManager::resetThemeButtons() {
    if (auto* parent = setLyricsParentButton.get(); parent && parent->childCount() == 1) setThemesLoading();
}

// The flag is named isMagic here but is handed on as isLyrics: true selects the lyrics folder and
// address. The arguments are moved into the routine, which outlives this call.
void LyricsThemeManager::setThemeTexture(std::string url, eng::Ref<SetThemeDetailsOnButton> themeImg, bool isMagic) {
    startRoutine(thumbnail(std::move(url), std::move(themeImg), isMagic), "theme thumbnail");
}

eng::Routine LyricsThemeManager::thumbnail(std::string name, eng::Ref<SetThemeDetailsOnButton> button, bool isLyrics) {
    // The folder names carry no final "/".
    static const std::string lyricsFolder = std::string(DataFolders::kBeatEffectsThumbnail) + "/";
    static const std::string magicFolder = std::string(DataFolders::kMagicEffectsThumbnail) + "/";
    const auto file = DataFolders::file(isLyrics ? lyricsFolder.c_str() : magicFolder.c_str(), name, "theme thumbnail");
    // Without a usable file name the routine ends here and the button's visibility stays as it
    // was.
    if (!file) co_return;
    if (!fs::exists(*file)) {
        FileDownload download((isLyrics ? Const::lyrics_image_path : Const::magic_image_path) + name, *file);
        co_await download.run();
        spdlog::debug("theme thumbnail {}: {}", download.url(), download.succeeded() ? "fetched" : "not fetched");
    }
    // Checks the disk again instead of the download's result, so a cached file and one just
    // fetched take the same path, and a failed fetch skips the loading.
    if (fs::exists(*file)) {
        auto* shownOn = button ? button->image.get() : nullptr;
        // The size on screen is measured before the wait, so that the texture is loaded for the
        // size shown instead of at the file's full size.
        const auto shown = ThumbnailCache::shownPixelSize(shownOn);
        auto load = eng::TextureLoader::loadCoveringAsync(*file, shown.width, shown.height);
        co_await load;
        try {
            // get() is inside the try because a failed decode surfaces here as an exception.
            auto texture = load->get();
            // The button is resolved again after the wait, as it may have been destroyed while the
            // image loaded.
            if (auto* b = button.get())
                if (auto* raw = b->image.get()) raw->texture = texture;
        } catch (const std::exception& e) {
            spdlog::debug("theme thumbnail {} does not decode ({}); removed from the cache", *file, e.what());
            std::error_code ec;
            // Without the file, the next request for this thumbnail downloads it again instead of
            // failing on the same bytes. The error_code overload keeps a failed removal from
            // throwing.
            fs::remove(*file, ec);
        }
    }
    // Shown, unless it belongs to a lyrics category that is not the one shown.
    if (auto* b = button.get()) b->gameObject()->setActive(inShownCategory(b));
}

// As in setThemeTexture(), the last flag arrives in download() as isLyrics, so true means a lyrics
// package.
void LyricsThemeManager::fetchTheme(std::string assetBundleURL, eng::Ref<SetThemeDetailsOnButton> theme,
                                    eng::Ref<eng::Text> downloadPercentage1, std::string, bool isMagic) {
    startRoutine(download(std::move(assetBundleURL), std::move(theme), std::move(downloadPercentage1), isMagic),
                 "theme download");
}

eng::Routine LyricsThemeManager::download(std::string name, eng::Ref<SetThemeDetailsOnButton> button,
                                          eng::Ref<eng::Text> progress, bool isLyrics) {
    co_await eng::WaitUntil{[] { return eng::PackageCache::ready(); }};
    const auto path = DataFolders::file(isLyrics ? DataFolders::kBeats : DataFolders::kMagic, name, "theme package");
    if (!path) {
        // Both ways out report to the button if it still exists, so it is not left waiting for an
        // answer.
        if (auto* b = button.get()) b->downloadEnded(false);
        co_return;
    }
    const std::string url = (isLyrics ? Const::lyrics_package_path : Const::magic_package_path) + name;
    FileDownload fetch(url, *path);
    if (progress) {
        // The callback holds references into this routine's frame. They stay valid because run()
        // is awaited below while fetch is still alive; starting it without awaiting would leave
        // them dangling.
        fetch.waitWith = [this, url, progress, &fetch](FileDownload::Request request) {
            return showProgress(url, std::move(request), progress, &fetch.probedLength);
        };
    }
    co_await fetch.run();
    if (!fetch.succeeded()) spdlog::error("theme package {} not downloaded from {}", name, url);
    if (auto* b = button.get()) b->downloadEnded(fetch.succeeded());
}

eng::Routine LyricsThemeManager::showProgress(std::string url, std::shared_ptr<platform::HttpRequest> request,
                                              eng::Ref<eng::Text> progress, std::optional<std::uint64_t>* probed) {
    // Zero stands for an unknown size, so a total left from an earlier download cannot distort
    // this one's percentage.
    totalData = 0;
    if (auto* text = progress.get()) text->text = NumberFormat::percent1(0);
    co_await FileDownload::probeSize(url, [this, probed](std::optional<std::string> length) {
        // The return leaves only the callback. The loop below still waits for the request, with
        // the text staying at its zero value.
        if (!length || length->empty()) {
            platform::Toast::show(SetThemeDetailsOnButton::kBroken);
            return;
        }
        std::uint64_t value = 0;
        const char* end = length->data() + length->size();
        auto [ptr, ec] = std::from_chars(length->data(), end, value);
        // The whole text must be a number: "2048" is accepted, while "2048 bytes", "abc" or a
        // value too large for 64 bits is not, and leaves the size unknown.
        const bool isNumber = ec == std::errc() && ptr == end;
        totalData = isNumber ? value : 0;
        if (isNumber) *probed = value;
    });
    while (!request->isDone()) {
        // Guards the division and skips the text while the size is unknown. With 512 of 2048 bytes
        // received, percent1 gets 0.25.
        if (totalData != 0)
            if (auto* text = progress.get())
                text->text = NumberFormat::percent1(static_cast<double>(request->bytesReceived()) /
                                                    static_cast<double>(totalData));
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

void LyricsThemeManager::setNewMagicTheme(eng::GameObject* theme) {
    if (auto* themes = ThemeSwitch::instance())
        themes->setNewLyricsTheme(theme, nullptr, true, false, [this] { setShown(DataSettingLoading, false); });
}

// Without a theme switch or a lyrics path there are no lyrics to style, so the holder and the
// loading sign are hidden. Otherwise the holder is shown before the theme is handed over, and the
// loading sign goes when the switch calls back.
void LyricsThemeManager::setNewLyricsTheme(eng::GameObject* theme) {
    auto* themes = ThemeSwitch::instance();
    if (!themes || themes->lyricsPath().empty()) {
        setShown(appliedLyricsHolder, false);
        setShown(DataSettingLoading, false);
        return;
    }
    setShown(appliedLyricsHolder, true);
    themes->setNewLyricsTheme(theme, appliedLyricsHolder.get(), true, true,
                              [this] { setShown(DataSettingLoading, false); });
}

// A null button clears the pick of that kind, so a download still in flight no longer passes
// isLatestPick().
void LyricsThemeManager::notePick(bool lyrics, SetThemeDetailsOnButton* button) {
    (lyrics ? latestLyrics_ : latestMagic_) = eng::Ref<SetThemeDetailsOnButton>(button);
}

// Compares identity, not names. The button's own isLyrics decides which kind it is measured
// against, so a magic pick does not displace a lyrics pick.
bool LyricsThemeManager::isLatestPick(const SetThemeDetailsOnButton& button) const {
    return (button.isLyrics ? latestLyrics_ : latestMagic_).get() == &button;
}

void LyricsThemeManager::noteApplied(bool lyrics, SetThemeDetailsOnButton* button) {
    (lyrics ? appliedLyrics_ : appliedMagic_) = eng::Ref<SetThemeDetailsOnButton>(button);
    // An empty appliedLyrics_ can mean "None" was chosen or nothing was applied yet; this flag
    // tells the two apart for showApplied().
    if (lyrics) lyricsOff_ = button == nullptr;
    showApplied(lyrics);
}

bool LyricsThemeManager::isApplied(const SetThemeDetailsOnButton& button) const {
    return (button.isLyrics ? appliedLyrics_ : appliedMagic_).get() == &button;
}

void LyricsThemeManager::showApplied(bool lyrics) {
    // The magic themes lie in one list per category, each with a toggle group of its own, so the
    // tiles are set one by one rather than left to a group.
    std::vector<SetThemeDetailsOnButton*> tiles;
    if (lyrics) {
        // Goes through all lyrics entries, hidden categories included, so a tile is marked
        // correctly when its category is shown later.
        for (const auto& entry : lyricsButtons_)
            if (auto* b = entry.button.get())
                if (auto* tile = b->getComponent<SetThemeDetailsOnButton>()) tiles.push_back(tile);
    } else if (auto* lists = theme_catButton_ScrollerParent.get()) {
        tiles = lists->getComponentsInChildren<SetThemeDetailsOnButton>(true);
    }
    // Set without notifying, so that marking the applied tile does not count as a new pick. The
    // "None" toggle is handled below, and is left as it is until a lyrics theme or "None" has been
    // applied.
    for (SetThemeDetailsOnButton* tile : tiles)
        if (auto* toggle = tile->getComponent<eng::Toggle>()) toggle->setIsOnWithoutNotify(isApplied(*tile));
    // "None" is chosen while it switched the lyrics off; a lyrics theme applied since, it is not.
    if (auto* parent = setLyricsParentButton.get(); lyrics && parent && (appliedLyrics_ || lyricsOff_))
        for (auto& child : parent->children())
            if (child->getComponent<NoneTheme>())
                if (auto* toggle = child->getComponent<eng::Toggle>()) toggle->setIsOnWithoutNotify(lyricsOff_);
}
