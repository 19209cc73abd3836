#include "editor/FontButton.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "content/DataFolders.h"
#include "editor/FontManager.h"
#include "editor/VideoEditor.h"
#include "engine/packages/AssetPackage.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

std::string FontButton::shownName(const std::string& packageName) {
    // "DejaVuSerifBold" reads "DejaVu Serif Bold": a space for a dash or an underscore, and
    // before a capital that follows a small letter and starts a word of three letters or more
    // (so that a short inner capital, as in "DejaVu", stays in its word).
    const auto small = [&](std::size_t i) {
        return i < packageName.size() && packageName[i] >= 'a' && packageName[i] <= 'z';
    };
    std::string shown;
    for (std::size_t i = 0; i < packageName.size(); ++i) {
        const char c = packageName[i];
        if (c == '_' || c == '-') {
            shown += ' ';
            continue;
        }
        if (c >= 'A' && c <= 'Z' && i > 0 && small(i - 1) && small(i + 1) && small(i + 2)) shown += ' ';
        shown += c;
    }
    return shown;
}

void FontButton::setShown(eng::Ref<eng::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

void FontButton::setData() {
    localPath = DataFolders::file(DataFolders::kFonts, assetBundleURL, "font package").value_or("");
    setShown(downloadBadge, localPath.empty() || !fs::exists(localPath));
    setShown(downloadPopup, false);
    // The button names its font, drawn in that font once the package is on the device.
    if (auto* sample = text.get()) sample->text = shownName(assetBundleURL);
    if (gameObject()->activeInHierarchy()) onEnable();
}

void FontButton::onEnable() {
    if (auto* sample = text.get()) sample->gameObject()->setActive(true);
    if (newFont.empty() && !localPath.empty() && fs::exists(localPath) && !downloading_ && !loading_)
        startRoutine(loadFont(false), "font sample");
}

void FontButton::downloadThemes() {
    setShown(downloadBadge, false);
    if (!localPath.empty() && fs::exists(localPath)) {
        setShown(downloadPopup, false);
        return;
    }
    auto* manager = FontManager::instance();
    if (!manager) return;
    downloading_ = true;
    setShown(downloadPopup, true);
    if (auto* progress = downloadPercentage.get()) progress->text = "0 %";
    manager->fetchTheme(assetBundleURL, this, downloadPercentage.get());
}

void FontButton::downloadEnded(bool whole) {
    downloading_ = false;
    setShown(downloadPopup, false);
    setShown(downloadBadge, !whole);
    // The sample shows in the new font as soon as it is there.
    if (whole && gameObject()->activeInHierarchy()) startRoutine(loadFont(false), "font sample");
}

void FontButton::btnClick() {
    if (auto* editor = VideoEditor::instance()) editor->stopAllVideoActivity();
    if (downloading_) return;
    auto* editor = VideoEditor::instance();
    LyricalSync* lyrics = editor ? editor->currentLyrics() : nullptr;
    if (!lyrics || !lyrics->gameObject()->activeInHierarchy()) {
        platform::Toast::show(kNoLyrics);
        return;
    }
    auto* manager = FontManager::instance();
    if (!manager) return;
    if (auto* loading = manager->DataSettingLoading.get()) loading->setActive(true);
    if (loading_) {
        // The font is on its way to the sample text: it is applied once it is there.
        applyWhenLoaded_ = true;
        return;
    }
    if (!newFont.empty()) {
        manager->setNewMagicTheme(newFont);
        return;
    }
    if (localPath.empty() || !fs::exists(localPath)) {
        downloadThemes();
        return;
    }
    startRoutine(loadFont(true), "font apply");
}

eng::Routine FontButton::loadFont(bool apply) {
    loading_ = true;
    auto request = eng::AssetPackage::loadFromFile(localPath);
    co_await request;
    loading_ = false;
    apply = apply || applyWhenLoaded_;
    applyWhenLoaded_ = false;
    const auto package = request->package();
    const std::string font = package ? package->font(assetBundleURL) : std::string();
    if (package) package->unload(true);  // the font stays registered for the texts that use it
    auto* manager = FontManager::instance();
    if (font.empty()) {
        // A package that does not load counts as absent: it goes, and the next tap fetches it.
        spdlog::warn("font package {} does not load{}", localPath,
                     package ? ": it holds no font named " + assetBundleURL : ": " + request->error());
        std::error_code ec;
        fs::remove(localPath, ec);
        setShown(downloadBadge, true);
        if (manager)
            if (auto* loading = manager->DataSettingLoading.get()) loading->setActive(false);
        if (apply) platform::Toast::show(FontManager::kDownloadFailed);
        co_return;
    }
    newFont = font;
    if (auto* sample = text.get()) sample->font = newFont;
    if (apply && manager) manager->setNewMagicTheme(newFont);
    co_await eng::EndOfFrame{};
}
