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
// The error code overload does not throw, so a path that cannot be examined counts as absent, as
// do an empty path and a directory.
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
    if (auto* toggle = gameObject()->getComponent<eng::Toggle>())
        chosenGuard_ = toggle->onValueChanged.addListener([this, toggle](bool on) {
            auto* manager = _magicEffectManager.get();
            const bool applied = manager && manager->isApplied(*this);
            // Switched on by a tap that did not apply it, or off by a tap on the applied tile
            // (another toggle of its group going on switches it off for good).
            auto* group = toggle->group.get();
            if (on && !applied) {
                // Not chosen until applied; the applied tile of its kind stays chosen meanwhile.
                showChosen(false);
                if (manager) manager->showApplied(isLyrics);
            } else if (!on && applied && !(group && group->anyTogglesOn())) {
                showChosen(true);
            }
        });
    if (auto* label = nameLabel.get()) label->text = themeName.empty() ? assetBundleURL : themeName;
}

void SetThemeDetailsOnButton::btnClick() {
    if (auto* editor = VideoEditor::instance()) editor->stopAllVideoActivity();
    if (!_magicEffectManager) _magicEffectManager = LyricsThemeManager::_instance;
    auto* manager = _magicEffectManager.get();
    if (manager) setShown(manager->DataSettingLoading, false);
    if (isLyrics) {
        auto* themes = ThemeSwitch::instance();
        if (!themes || themes->lyricsPath().empty()) {
            showChosen(manager && manager->isApplied(*this));
            platform::Toast::show(kNoLyrics);
            return;
        }
    }
    if (manager) manager->notePick(isLyrics, this);
    if (isLyrics)
        setLyricsNewWay();
    else
        setThemeNewWay();
}

void SetThemeDetailsOnButton::setThemeNewWay() { applyOrFetch(); }
void SetThemeDetailsOnButton::setLyricsNewWay() { applyOrFetch(); }

bool SetThemeDetailsOnButton::isChosen() const {
    const auto* toggle = gameObject()->getComponent<eng::Toggle>();
    return toggle && toggle->isOn;
}

void SetThemeDetailsOnButton::showChosen(bool chosen) {
    if (auto* toggle = gameObject()->getComponent<eng::Toggle>()) toggle->setIsOnWithoutNotify(chosen);
}

void SetThemeDetailsOnButton::applyOrFetch() {
    auto* manager = _magicEffectManager.get();
    if (!manager || localPath.empty()) return;
    // Until the theme is handed to the editor the tile is not chosen (the toggle has just
    // switched with the tap); an earlier theme of its kind stays the applied one.
    showChosen(manager->isApplied(*this));
    // A tap while the package arrives or loads only renews the pick: it is applied once there.
    if (downloading_ || loading_) return;
    if (!present(localPath)) {
        // The tile shows the download's progress; the editor stays usable, so that the user may
        // pick something else meanwhile.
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
    setShown(manager->DataSettingLoading, true);
    startLoading();
}

void SetThemeDetailsOnButton::startLoading() {
    auto* manager = _magicEffectManager.get();
    if (!manager) return;
    loading_ = true;
    // On the manager, which stays active: the user may close the picker while the package loads.
    manager->startRoutine(loadTheme(eng::Ref<SetThemeDetailsOnButton>(this)), "theme package loader");
}

eng::Routine SetThemeDetailsOnButton::loadTheme(eng::Ref<SetThemeDetailsOnButton> self) {
    auto request = eng::PackageCache::load(self->localPath);
    co_await request;
    if (!self) co_return;
    self->loading_ = false;
    if (!request->error().empty()) co_return self->refuse("it does not load: " + request->error());
    auto package = request->package();
    const std::string name = self->assetBundleURL;
    if (!package->contains(name)) {
        package->unload(false);
        co_return self->refuse("it holds no object named " + name);
    }
    // Kept switched off under this button: its components wake only in the editor's copies.
    eng::GameObject* store = self->gameObject()->find("ThemeStore");
    if (!store) {
        store = self->scene()->createObject("ThemeStore", self->gameObject());
        store->setActive(false);
    }
    auto taken = package->loadObject(name, store);
    co_await taken;
    if (!self) co_return;
    if (!taken->object()) {
        package->unload(false);
        co_return self->refuse("its object cannot be taken: " + taken->error());
    }
    self->theme = eng::Ref<eng::GameObject>(taken->object());
    package->unload(true);
    setShown(self->downloadBadge, false);
    auto* manager = self->_magicEffectManager.get();
    if (manager) setShown(manager->DataSettingLoading, false);
    // Applied only while it is still the user's latest pick of its kind.
    if (manager && manager->isLatestPick(*self)) self->apply();
}

void SetThemeDetailsOnButton::apply() {
    auto* manager = _magicEffectManager.get();
    if (!manager) return;
    // Shown until the editor has placed the theme.
    setShown(manager->DataSettingLoading, true);
    manager->noteApplied(isLyrics, this);
    if (isLyrics)
        manager->setNewLyricsTheme(theme.get());
    else
        manager->setNewMagicTheme(theme.get());
}

void SetThemeDetailsOnButton::refuse(const std::string& why) {
    spdlog::error("theme package {} refused: {}; removed so that it is fetched again", localPath, why);
    std::error_code ec;
    fs::remove(localPath, ec);
    setShown(downloadBadge, true);
    setShown(downloadPopup, false);
    if (auto* manager = _magicEffectManager.get()) setShown(manager->DataSettingLoading, false);
    platform::Toast::show(kBroken);
}

void SetThemeDetailsOnButton::downloadThemes() {
    // The badge gives way to the progress popup while the download runs; downloadEnded brings it
    // back on failure.
    setShown(downloadBadge, false);
    if (present(localPath)) {
        setShown(downloadPopup, false);
        return;
    }
    setShown(downloadPopup, true);
    auto* manager = _magicEffectManager.get();
    if (!manager) return;
    // Set before the fetch is handed over, so that a download ending within the call still leaves
    // the flag cleared by downloadEnded.
    downloading_ = true;
    manager->fetchTheme(assetBundleURL, eng::Ref<SetThemeDetailsOnButton>(this), downloadPercentage, imgPath, isLyrics);
}

// Lyrics take the same path, as fetchTheme is told the kind through isLyrics.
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
    // Loaded at once, so that a malformed package is refused now, and applied when it is still
    // the user's pick.
    if (auto* manager = _magicEffectManager.get(); manager && manager->isLatestPick(*this))
        setShown(manager->DataSettingLoading, true);
    startLoading();
}
