/*
 * Fills the font picker from the cached catalog, brings font packages and sample pictures onto the
 * device, and sets a chosen font on the current lyrics. A tapped button records itself with
 * notePick and calls fetchTheme if its package is missing; download reports back through
 * downloadEnded, and the button then loads the font itself and returns through noteApplied and
 * setNewMagicTheme. The chosen mark is derived from the applied button together with the lyrics
 * block it was applied to. Routines hold their button by Ref and test it after a wait, because it
 * can be destroyed meanwhile.
 */
#include "editor/FontManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "content/FileDownload.h"
#include "content/NumberFormat.h"
#include "content/ThumbnailCache.h"
#include "editor/FontButton.h"
#include "editor/LyricsThemeManager.h"
#include "editor/VideoEditor.h"
#include "engine/JsonReader.h"
#include "engine/Scene.h"
#include "engine/TextureLoader.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

// A second manager that wakes while the first is alive does not take its place, so the buttons
// keep talking to the one that holds the pick and the applied font.
void FontManager::awake() {
    if (!instance_.get()) instance_ = eng::Ref<FontManager>(this);
}

// The check matters when a second manager is destroyed: it must not clear the registration of the
// first.
void FontManager::onDestroy() {
    if (instance_.get() == this) instance_ = {};
}

void FontManager::start() {
    // Packages cached before this editor came up may be older than the ones on the device.
    eng::PackageCache::clear();
    startRoutine(buildLater(), "font picker");
}

void FontManager::onEnable() {
    // A catalog that arrived after the first build fills an empty picker when it is shown again.
    if (built_) resetThemeButtons();
    // The lyrics block may have been replaced while the picker was hidden.
    showApplied();
}

eng::Routine FontManager::buildLater() {
    co_await eng::WaitForSeconds{kBuildDelay};
    // Set even when the build finds no catalog, since onEnable retries the build only once this is
    // true. Before that, showing the picker does not build it ahead of the delay.
    built_ = true;
    resetThemeButtons();
}

int FontManager::buttonCount() const {
    auto* parent = setThemeParentButton.get();
    if (!parent) return 0;
    int count = 0;
    // The template may itself sit under the parent and also carries a FontButton; counted, it
    // would make an empty picker look filled and resetThemeButtons would never build it.
    for (auto& child : parent->children())
        if (child->getComponent<FontButton>() && child.get() != setThemePrefabButton.get()) ++count;
    return count;
}

// FontButton::apply calls this before it sets the font. Without an editor or a lyrics block
// appliedTo_ stays empty, and isApplied then answers false for all buttons.
void FontManager::noteApplied(FontButton* button) {
    applied_ = eng::Ref<FontButton>(button);
    auto* editor = VideoEditor::instance();
    appliedTo_ = eng::Ref<LyricalSync>(editor ? editor->currentLyrics() : nullptr);
    showApplied();
}

bool FontManager::isApplied(const FontButton& button) const {
    auto* editor = VideoEditor::instance();
    // appliedTo_ is tested by itself because an empty reference would otherwise equal a null
    // currentLyrics, and a font would count as applied with no lyrics there.
    return applied_.get() == &button && appliedTo_ && editor && appliedTo_.get() == editor->currentLyrics();
}

void FontManager::showApplied() {
    // showChosen switches the toggles without notifying, so this pass does not set off the
    // listeners that FontButton::setData adds.
    if (auto* parent = setThemeParentButton.get())
        for (auto& child : parent->children())
            if (auto* tile = child->getComponent<FontButton>()) tile->showChosen(isApplied(*tile));
}

void FontManager::resetThemeButtons() {
    if (buttonCount() == 0) setDetailsButtons();
}

// Appends buttons without removing existing ones, so a call on a filled picker would double them;
// resetThemeButtons makes that check first.
void FontManager::setDetailsButtons() {
    const auto catalogFile = DataFolders::cacheFileFor(DataFolders::kFonts, Const::font_effect_data_json);
    if (!catalogFile || !fs::exists(*catalogFile)) return;
    auto* prefab = setThemePrefabButton.get();
    auto* parent = setThemeParentButton.get();
    if (!prefab || !parent) {
        spdlog::warn("the font picker has no button template or parent: no font buttons");
        return;
    }
    nlohmann::json catalog;
    // Reading, deciphering and parsing share one try: a damaged file ends in a warning and an
    // empty picker, and a later onEnable can try again.
    try {
        std::ifstream in(*catalogFile, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        catalog = eng::parseJsonLimited(CryptoHelper::encryptName(text, Const::beatEffect_json_DecriptPass));
    } catch (const std::exception& e) {
        spdlog::warn("the font catalog {} cannot be read: {}", *catalogFile, e.what());
        return;
    }
    if (!catalog.is_object() || !catalog.contains("FONT_CONTENT") || !catalog["FONT_CONTENT"].is_array()) return;
    for (const auto& entry : catalog["FONT_CONTENT"]) {
        if (!entry.is_object() || !entry.contains("android_asset") || !entry["android_asset"].is_string()) {
            spdlog::warn("the font catalog holds an entry without a package name: skipped");
            continue;
        }
        const std::string name = entry["android_asset"].get<std::string>();
        // The package name becomes a file name on the device: only plain names are taken.
        if (!DataFolders::file(DataFolders::kFonts, name, "font package")) continue;
        eng::GameObject* object = parent->scene()->instantiate(*prefab, parent);
        object->name = name;
        if (auto* toggle = object->getComponent<eng::Toggle>()) toggle->setGroup(magicToggleGrp.get());
        // Activated before setData on purpose: while the package name and path are still empty,
        // enabling the button loads nothing. setData then fills in the path and calls onEnable
        // itself if the button is visible.
        object->setActive(true);
        auto* button = object->getComponent<FontButton>();
        if (!button) continue;
        button->assetBundleURL = name;
        button->crcNo = entry.contains("android_crc") && entry["android_crc"].is_string()
                            ? entry["android_crc"].get<std::string>()
                            : std::string();
        button->isFont = true;
        button->setData();
        if (entry.contains("android_thumbnail") && entry["android_thumbnail"].is_string())
            setSampleTexture(entry["android_thumbnail"].get<std::string>(), eng::Ref<FontButton>(button));
    }
    spdlog::info("font picker built with {} buttons", buttonCount());
}

void FontManager::setSampleTexture(std::string name, eng::Ref<FontButton> button) {
    // Carried like a download, so that the picker's panel closing does not cut the fetch short.
    eng::Component* host = this;
    if (auto* themes = LyricsThemeManager::_instance.get(); themes && themes->isActiveAndEnabled()) host = themes;
    host->startRoutine(sample(std::move(name), std::move(button)), "font sample picture");
}

eng::Routine FontManager::sample(std::string name, eng::Ref<FontButton> button) {
    // Cached beside the packages; a plain file name only.
    const auto file = DataFolders::file(DataFolders::kFonts, name, "font sample picture");
    if (!file) co_return;
    if (!fs::exists(*file)) {
        FileDownload download(Const::fonts_package_path + name, *file);
        co_await download.run();
        spdlog::debug("font sample {}: {}", download.url(), download.succeeded() ? "fetched" : "not fetched");
        // The file's presence decides, not the download's result: without a file there is nothing
        // to decode and the button keeps its text.
        if (!fs::exists(*file)) co_return;
    }
    // The button may be gone after the fetch; null is then passed for the size, and the picture is
    // still decoded, which checks the cached file.
    const auto shown = ThumbnailCache::shownPixelSize(button ? button->sampleImage.get() : nullptr);
    auto load = eng::TextureLoader::loadCoveringAsync(*file, shown.width, shown.height);
    co_await load;
    try {
        auto texture = load->get();
        if (auto* b = button.get()) b->setSamplePicture(std::move(texture));
    } catch (const std::exception& e) {
        spdlog::debug("font sample {} does not decode ({}); removed from the cache", *file, e.what());
        std::error_code ec;
        // An existing file is not fetched again, so a broken one left here would keep the button
        // without its picture on later builds.
        fs::remove(*file, ec);
    }
}

void FontManager::fetchTheme(std::string assetBundleURL, FontButton* button, eng::Text* downloadPercentage1) {
    // The picker's panel may close while the download runs, which would stop a routine of this
    // manager's and leave the button downloading for ever: the theme manager, which stays active,
    // carries it when there is one.
    eng::Component* host = this;
    if (auto* themes = LyricsThemeManager::_instance.get(); themes && themes->isActiveAndEnabled()) host = themes;
    host->startRoutine(
        download(std::move(assetBundleURL), eng::Ref<FontButton>(button), eng::Ref<eng::Text>(downloadPercentage1)),
        "font download");
}

void FontManager::showLoading(bool shown) {
    if (auto* loading = DataSettingLoading.get()) loading->setActive(shown);
}

// Common end of a failed download. The file goes first, so that when the button shows its badge
// again the next tap finds no package and starts a new download.
void FontManager::failDownload(const std::string& path, FontButton* button, const std::string& why) {
    spdlog::warn("font package {}: {}", path, why);
    std::error_code ec;
    fs::remove(path, ec);
    if (button) button->downloadEnded(false);
    showLoading(false);
    platform::Toast::show(kDownloadFailed);
}

eng::Routine FontManager::download(std::string name, eng::Ref<FontButton> button, eng::Ref<eng::Text> progress) {
    const auto path = DataFolders::file(DataFolders::kFonts, name, "font package");
    if (!path) {
        failDownload(name, button.get(), "not a plain package name");
        co_return;
    }
    const std::string url = Const::fonts_package_path + name;
    FileDownload fetch(url, *path);
    if (progress.get()) {
        fetch.waitWith = [this, url, progress](std::shared_ptr<platform::HttpRequest> request) -> eng::Routine {
            // Zero means the size is unknown: the loop below then leaves the progress text alone,
            // which also avoids a division by zero. With 3000000 bytes expected and 1500000
            // received, percent1 is given 0.5.
            totalData = 0;
            co_await FileDownload::probeSize(url, [this](std::optional<std::string> length) {
                if (length) totalData = std::strtoull(length->c_str(), nullptr, 10);
            });
            while (!request->isDone()) {
                if (auto* text = progress.get(); text && totalData != 0)
                    text->text = NumberFormat::percent1(static_cast<double>(request->bytesReceived()) /
                                                        static_cast<double>(totalData));
                co_await eng::NextFrame{};
            }
        };
    }
    co_await fetch.run();
    if (!fetch.succeeded()) {
        failDownload(*path, button.get(), "the download failed");
        co_return;
    }
    // Only a package that loads and holds its font stays on the device.
    auto request = eng::AssetPackage::loadFromFile(*path);
    co_await request;
    const auto package = request->package();
    if (!package) {
        failDownload(*path, button.get(), "does not load: " + request->error());
        co_return;
    }
    // A package can load and yet lack the font. The button later asks for the font by this same
    // name, so it is looked up here before the package is unloaded.
    const bool holdsFont = !package->font(name).empty();
    package->unload(false);
    if (!holdsFont) {
        failDownload(*path, button.get(), "holds no font named " + name);
        co_return;
    }
    spdlog::info("font package {} downloaded", name);
    // This makes the button load the package anew if it was picked or is visible; the font is
    // applied only if it is still the latest pick.
    if (auto* b = button.get()) b->downloadEnded(true);
    showLoading(false);
}

// Without an editor or lyrics block no text changes, but the indicator is still hidden, because
// FontButton::apply switches it on and relies on this call to end it.
void FontManager::setNewLyricsTheme(const std::string& font) {
    auto* editor = VideoEditor::instance();
    if (LyricalSync* lyrics = editor ? editor->currentLyrics() : nullptr) {
        for (auto& group : lyrics->lyricsTxt)
            for (auto& text : group.texts)
                if (auto* t = text.get()) t->font = font;
    }
    showLoading(false);
}
