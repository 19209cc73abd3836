#include "editor/FontButton.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "content/DataFolders.h"
#include "editor/FontManager.h"
#include "editor/LyricsThemeManager.h"
#include "editor/VideoEditor.h"
#include "engine/packages/AssetPackage.h"
#include "engine/ui/Toggle.h"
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

bool FontButton::showsSamplePicture() const {
    const auto* picture = sampleImage.get();
    return picture && picture->texture && newFont.empty();
}

void FontButton::showSample() {
    const bool pictured = showsSamplePicture();
    if (auto* picture = sampleImage.get()) picture->gameObject()->setActive(pictured);
    if (auto* sample = text.get()) sample->gameObject()->setActive(!pictured);
}

void FontButton::setSamplePicture(std::shared_ptr<eng::Texture2D> picture) {
    if (auto* image = sampleImage.get()) image->texture = std::move(picture);
    showSample();
}

void FontButton::setData() {
    localPath = DataFolders::file(DataFolders::kFonts, assetBundleURL, "font package").value_or("");
    setShown(downloadBadge, localPath.empty() || !fs::exists(localPath));
    setShown(downloadPopup, false);
    if (auto* toggle = gameObject()->getComponent<eng::Toggle>())
        chosenGuard_ = toggle->onValueChanged.addListener([this, toggle](bool on) {
            auto* manager = FontManager::instance();
            const bool applied = manager && manager->isApplied(*this);
            // Switched on by a tap that did not apply it, or off by a tap on the applied tile
            // (another toggle of its group going on switches it off for good).
            auto* group = toggle->group.get();
            if (on && !applied) {
                // Not chosen until applied; the applied font's tile stays chosen meanwhile.
                showChosen(false);
                if (manager) manager->showApplied();
            } else if (!on && applied && !(group && group->anyTogglesOn())) {
                showChosen(true);
            }
        });
    // The button names its font, drawn in that font once the package is on the device.
    if (auto* sample = text.get()) sample->text = shownName(assetBundleURL);
    if (gameObject()->activeInHierarchy()) onEnable();
}

void FontButton::onEnable() {
    showSample();
    if (newFont.empty() && !localPath.empty() && fs::exists(localPath) && !downloading_ && !loading_)
        startLoading("font sample");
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
    // The sample shows in the new font as soon as it is there; a font the user is waiting for is
    // loaded and applied even when the picker was closed meanwhile.
    if (whole && (picked_ || gameObject()->activeInHierarchy())) startLoading("font sample");
}

bool FontButton::isChosen() const {
    const auto* toggle = gameObject()->getComponent<eng::Toggle>();
    return toggle && toggle->isOn;
}

void FontButton::showChosen(bool chosen) {
    if (auto* toggle = gameObject()->getComponent<eng::Toggle>()) toggle->setIsOnWithoutNotify(chosen);
}

void FontButton::btnClick() {
    if (auto* editor = VideoEditor::instance()) editor->stopAllVideoActivity();
    auto* manager = FontManager::instance();
    // Until the font is applied the tile is not chosen (the toggle has just switched with the tap).
    showChosen(manager && manager->isApplied(*this));
    auto* editor = VideoEditor::instance();
    LyricalSync* lyrics = editor ? editor->currentLyrics() : nullptr;
    if (!lyrics || !lyrics->gameObject()->activeInHierarchy()) {
        platform::Toast::show(kNoLyrics);
        return;
    }
    if (!manager) return;
    manager->notePick(this);
    picked_ = true;
    // On its way (downloading, or loading for the sample text): applied once it is there.
    if (downloading_ || loading_) return;
    if (!newFont.empty()) {
        apply();
        return;
    }
    if (localPath.empty() || !fs::exists(localPath)) {
        // The tile shows the download's progress; the editor stays usable meanwhile.
        downloadThemes();
        return;
    }
    if (auto* loading = manager->DataSettingLoading.get()) loading->setActive(true);
    startLoading("font apply");
}

void FontButton::apply() {
    picked_ = false;
    auto* manager = FontManager::instance();
    if (!manager) return;
    if (auto* loading = manager->DataSettingLoading.get()) loading->setActive(true);
    manager->noteApplied(this);
    manager->setNewMagicTheme(newFont);
}

void FontButton::startLoading(const char* why) {
    loading_ = true;
    // The theme manager stays active while the picker's panel opens and closes.
    eng::Component* host = this;
    if (!gameObject()->activeInHierarchy())
        if (auto* themes = LyricsThemeManager::_instance.get(); themes && themes->isActiveAndEnabled()) host = themes;
    if (!host->startRoutine(loadFont(eng::Ref<FontButton>(this)), why)) loading_ = false;
}

eng::Routine FontButton::loadFont(eng::Ref<FontButton> self) {
    auto request = eng::AssetPackage::loadFromFile(self->localPath);
    co_await request;
    if (!self) co_return;
    self->loading_ = false;
    const auto package = request->package();
    const std::string font = package ? package->font(self->assetBundleURL) : std::string();
    if (package) package->unload(true);  // the font stays registered for the texts that use it
    auto* manager = FontManager::instance();
    const bool wanted = self->picked_ && manager && manager->isLatestPick(*self);
    if (font.empty()) {
        // A package that does not load counts as absent: it goes, and the next tap fetches it.
        spdlog::warn("font package {} does not load{}", self->localPath,
                     package ? ": it holds no font named " + self->assetBundleURL : ": " + request->error());
        std::error_code ec;
        fs::remove(self->localPath, ec);
        self->setShown(self->downloadBadge, true);
        self->picked_ = false;
        if (manager)
            if (auto* loading = manager->DataSettingLoading.get()) loading->setActive(false);
        if (wanted) platform::Toast::show(FontManager::kDownloadFailed);
        co_return;
    }
    self->newFont = font;
    if (auto* sample = self->text.get()) sample->font = font;
    self->showSample();
    if (wanted) self->apply();
    co_await eng::EndOfFrame{};
}
