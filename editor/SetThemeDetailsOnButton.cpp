#include "editor/SetThemeDetailsOnButton.h"

#include <filesystem>
#include <utility>

#include <spdlog/spdlog.h>

#include "content/DataFolders.h"
#include "editor/LyricsThemeManager.h"
#include "editor/ThemeSwitch.h"
#include "editor/VideoEditor.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

namespace {
void setShown(const eng::Ref<eng::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}
bool present(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}
}  // namespace

void SetThemeDetailsOnButton::reflect(eng::TypeBuilder<SetThemeDetailsOnButton>& t) {
    t.field("assetBundleURL", &SetThemeDetailsOnButton::assetBundleURL)
        .field("downloadBadge", &SetThemeDetailsOnButton::downloadBadge)
        .field("imgPath", &SetThemeDetailsOnButton::imgPath)
        .field("crcNo", &SetThemeDetailsOnButton::crcNo)
        .field("isFont", &SetThemeDetailsOnButton::isFont)
        .field("isLyrics", &SetThemeDetailsOnButton::isLyrics)
        .field("downloadPopup", &SetThemeDetailsOnButton::downloadPopup)
        .field("downloadPercentage", &SetThemeDetailsOnButton::downloadPercentage)
        .field("image", &SetThemeDetailsOnButton::image)
        .field("themeName", &SetThemeDetailsOnButton::themeName)
        .field("nameLabel", &SetThemeDetailsOnButton::nameLabel)
        .method("btnClick", &SetThemeDetailsOnButton::btnClick);
}

void SetThemeDetailsOnButton::setData() {
    if (!_magicEffectManager) _magicEffectManager = LyricsThemeManager::_instance;
    localPath = DataFolders::file(isLyrics ? DataFolders::kBeats : DataFolders::kMagic, assetBundleURL, "theme package")
                    .value_or(std::string());
    if (auto* manager = _magicEffectManager.get(); manager && !imgPath.empty())
        manager->setThemeTexture(imgPath, eng::Ref<SetThemeDetailsOnButton>(this), isLyrics);
    setShown(downloadBadge, !present(localPath));
    setShown(downloadPopup, false);
    if (auto* label = nameLabel.get()) label->text = themeName.empty() ? assetBundleURL : themeName;
}

void SetThemeDetailsOnButton::btnClick() {
    if (auto* editor = VideoEditor::instance()) editor->stopAllVideoActivity();
    auto* manager = _magicEffectManager.get();
    if (manager) setShown(manager->DataSettingLoading, false);
    if (isLyrics) {
        auto* themes = ThemeSwitch::instance();
        if (!themes || themes->lyricsPath().empty()) {
            platform::Toast::show(kNoLyrics);
            return;
        }
        setLyricsNewWay();
    } else {
        setThemeNewWay();
    }
}

void SetThemeDetailsOnButton::setThemeNewWay() { applyOrFetch(); }
void SetThemeDetailsOnButton::setLyricsNewWay() { applyOrFetch(); }

void SetThemeDetailsOnButton::applyOrFetch() {
    if (!_magicEffectManager) _magicEffectManager = LyricsThemeManager::_instance;
    auto* manager = _magicEffectManager.get();
    if (!manager || localPath.empty()) return;
    // A tap while the package arrives is ignored (the file is not whole yet); one while it loads
    // applies it once loaded.
    if (downloading_) return;
    if (loading_) {
        applyWhenLoaded_ = true;
        return;
    }
    setShown(manager->DataSettingLoading, true);
    if (!present(localPath)) {
        if (isLyrics)
            downloadLyrics();
        else
            downloadThemes();
        return;
    }
    if (theme) {
        apply();
        return;
    }
    loading_ = true;
    startRoutine(loadTheme(true), "theme package loader");
}

eng::Routine SetThemeDetailsOnButton::loadTheme(bool andApply) {
    auto request = eng::PackageCache::load(localPath);
    co_await request;
    loading_ = false;
    if (!request->error().empty()) co_return refuse("it does not load: " + request->error());
    auto package = request->package();
    if (!package->contains(assetBundleURL)) {
        package->unload(false);
        co_return refuse("it holds no object named " + assetBundleURL);
    }
    // Kept switched off under this button: its components wake only in the editor's copies.
    eng::GameObject* store = gameObject()->find("ThemeStore");
    if (!store) {
        store = scene()->createObject("ThemeStore", gameObject());
        store->setActive(false);
    }
    auto taken = package->loadObject(assetBundleURL, store);
    co_await taken;
    if (!taken->object()) {
        package->unload(false);
        co_return refuse("its object cannot be taken: " + taken->error());
    }
    theme = eng::Ref<eng::GameObject>(taken->object());
    package->unload(true);
    setShown(downloadBadge, false);
    if (auto* manager = _magicEffectManager.get()) setShown(manager->DataSettingLoading, false);
    if (andApply || std::exchange(applyWhenLoaded_, false)) apply();
}

void SetThemeDetailsOnButton::apply() {
    auto* manager = _magicEffectManager.get();
    if (!manager) return;
    if (isLyrics)
        manager->setNewLyricsTheme(theme.get());
    else
        manager->setNewMagicTheme(theme.get());
}

void SetThemeDetailsOnButton::refuse(const std::string& why) {
    applyWhenLoaded_ = false;
    spdlog::error("theme package {} refused: {}; removed so that it is fetched again", localPath, why);
    std::error_code ec;
    fs::remove(localPath, ec);
    setShown(downloadBadge, true);
    setShown(downloadPopup, false);
    if (auto* manager = _magicEffectManager.get()) setShown(manager->DataSettingLoading, false);
    platform::Toast::show(kBroken);
}

void SetThemeDetailsOnButton::downloadThemes() {
    setShown(downloadBadge, false);
    if (present(localPath)) {
        setShown(downloadPopup, false);
        return;
    }
    setShown(downloadPopup, true);
    auto* manager = _magicEffectManager.get();
    if (!manager) return;
    downloading_ = true;
    manager->fetchTheme(assetBundleURL, eng::Ref<SetThemeDetailsOnButton>(this), downloadPercentage, imgPath, isLyrics);
}

void SetThemeDetailsOnButton::downloadLyrics() { downloadThemes(); }

void SetThemeDetailsOnButton::downloadEnded(bool succeeded) {
    downloading_ = false;
    setShown(downloadPopup, false);
    if (auto* manager = _magicEffectManager.get()) setShown(manager->DataSettingLoading, false);
    if (!succeeded) {
        setShown(downloadBadge, true);
        platform::Toast::show(kBroken);
        return;
    }
    // Loaded at once, so that a malformed package is refused now; the next tap applies it.
    loading_ = true;
    startRoutine(loadTheme(false), "theme package loader");
}
