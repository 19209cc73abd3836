/*
 * Runs one track row: its title, the one button that fits the track's state, and the download,
 * preview and use of its package. A running transfer decides the button first, then whether the
 * package folder exists. Switching the preview on leads to the same method as the download, which
 * fetches a missing package and plays an installed one. Playback and transfers belong to the
 * manager and the installer, which the row polls every frame, so it also follows changes made
 * elsewhere. A package that cannot be read or decoded is deleted, so that it can be downloaded
 * again.
 */
#include "music/Audio_Data.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "content/NameTag.h"
#include "content/NumberFormat.h"
#include "engine/media/AudioClipRequest.h"
#include "music/AudioManager.h"
#include "music/MusicPackage.h"
#include "music/TrackInstaller.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kSomethingWrong = "Something Went Wrong. Please Try Again...";

// The package of an installed track; nullopt when its name is no plain file name, or (with why
// set) when its manifest is missing or cannot be read.
std::optional<MusicPackage> installedPackage(const std::string& zip, std::string& why) {
    const auto folder = TrackInstaller::packageFolder(zip);
    // The reason stays empty here, and callers delete a package only when a reason is set: a name
    // without a folder leaves nothing to delete.
    if (!folder) return std::nullopt;
    try {
        auto package = MusicPackage::read(*folder, MusicPackage::Keys::fromSettings());
        if (!package) why = "music package " + *folder + " has no manifest";
        return package;
    } catch (const std::exception& e) {
        // A manifest that cannot be read becomes a reason instead of an exception, so callers
        // treat it like a missing one.
        why = e.what();
        return std::nullopt;
    }
}
}  // namespace

void Audio_Data::reflect(eng::TypeBuilder<Audio_Data>& t) {
    t.field("audio_name", &Audio_Data::audio_name)
        .field("audio_name_txt", &Audio_Data::audio_name_txt)
        .field("tagBadge", &Audio_Data::tagBadge)
        .field("tagBadgeText", &Audio_Data::tagBadgeText)
        .field("inUseMark", &Audio_Data::inUseMark)
        .field("audio_zipPath", &Audio_Data::audio_zipPath)
        .field("downloadBtn", &Audio_Data::downloadBtn)
        .field("downloadingBtn", &Audio_Data::downloadingBtn)
        .field("useBtn", &Audio_Data::useBtn)
        .field("downloadingPercentage", &Audio_Data::downloadingPercentage)
        .field("downloadingFiller", &Audio_Data::downloadingFiller)
        .field("toggleBtn", &Audio_Data::toggleBtn)
        .field("toggleGroup1", &Audio_Data::toggleGroup1)
        .method("downloadVideoAllData", &Audio_Data::downloadVideoAllData)
        .method("useBtnClick", &Audio_Data::useBtnClick)
        .method("cancelDownload", &Audio_Data::cancelDownload);
}

// Most code here sets the toggle without notifying, so that showing a state does not act on the
// preview. The exception is the grouped switch-on after a preview has loaded.
void Audio_Data::awake() {
    if (auto* toggle = toggleBtn.get())
        toggleChanged_ = toggle->onValueChanged.addListener([this](bool on) { onPreviewToggle(on); });
}

// Both fields are stored before anything is shown, because the preview state and the button are
// looked up by the package name.
void Audio_Data::setData(std::string video_name_str, std::string video_dataZip_path) {
    audio_name = std::move(video_name_str);
    audio_zipPath = std::move(video_dataZip_path);
    showTitle();
    // A reused row view shows its new track's preview state.
    if (auto* toggle = toggleBtn.get()) {
        auto* manager = AudioManager::_instance.get();
        // A notification here would start or stop a preview merely because the row was reused.
        toggle->setIsOnWithoutNotify(manager && manager->isPreviewing(audio_zipPath));
    }
    showState();
}

void Audio_Data::showTitle() {
    // The name is split into the shown label and a tag; a name without a tag hides the badge.
    const NameTag named = NameTag::of(audio_name);
    if (auto* text = audio_name_txt.get()) text->text = named.label;
    if (auto* badge = tagBadge.get()) badge->setActive(!named.tag.empty());
    if (auto* text = tagBadgeText.get()) text->text = named.tag;
}

// At most one of the three buttons stays active, and a null face hides them all. The flag tells
// the frame update whether it has to switch buttons or only refresh the progress.
void Audio_Data::showFace(eng::GameObject* face) {
    for (auto* each : {downloadBtn.get(), downloadingBtn.get(), useBtn.get()})
        if (each) each->setActive(each == face);
    showsDownloading_ = face && face == downloadingBtn.get();
}

void Audio_Data::showState() {
    if (audio_zipPath.empty()) return;
    auto* installer = TrackInstaller::instance();
    // Checked before the folder, so a track still being transferred shows its progress whatever is
    // on disk.
    if (installer && installer->transfer(audio_zipPath)) {
        showFace(downloadingBtn.get());
        return;
    }
    const auto folder = TrackInstaller::packageFolder(audio_zipPath);
    // With an error code the test does not throw; a folder that cannot be examined counts as not
    // installed and offers the download.
    std::error_code ec;
    showFace(folder && fs::is_directory(*folder, ec) ? useBtn.get() : downloadBtn.get());
}

// The downloading face follows the installer's transfer of this track.
void Audio_Data::update() {
    if (auto* mark = inUseMark.get()) {
        auto* manager = AudioManager::_instance.get();
        const bool inUse = manager && !audio_zipPath.empty() && manager->trackInUse() == audio_zipPath;
        // Compared first so that the mark is switched only when its state changes, not every
        // frame.
        if (mark->activeSelf() != inUse) mark->setActive(inUse);
    }
    // A preview that ended (or was replaced) shows as stopped.
    if (auto* toggle = toggleBtn.get(); toggle && toggle->isOn && !loadingPreview_) {
        // A clip still loading is not yet reported by the manager, so the loading flag in the
        // condition above keeps the toggle from being switched off too early.
        auto* manager = AudioManager::_instance.get();
        if (!manager || !manager->isPreviewing(audio_zipPath)) toggle->setIsOnWithoutNotify(false);
    }
    auto* installer = TrackInstaller::instance();
    const auto* transfer = installer && !audio_zipPath.empty() ? installer->transfer(audio_zipPath) : nullptr;
    if (!transfer) {
        // The transfer has ended or was cancelled; the folder now decides between the use and the
        // download button.
        if (showsDownloading_) showState();
        return;
    }
    // The transfer may have been running before this row came to show the track, so the button is
    // switched here too.
    if (!showsDownloading_) showFace(downloadingBtn.get());
    if (auto* text = downloadingPercentage.get()) text->text = NumberFormat::percent1(transfer->fraction);
    if (auto* filler = downloadingFiller.get()) filler->fillAmount = transfer->fraction;
}

void Audio_Data::downloadVideoAllData() {
    if (audio_zipPath.empty()) return;
    auto* installer = TrackInstaller::instance();
    const auto folder = TrackInstaller::packageFolder(audio_zipPath);
    if (!installer || !folder) return;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) {
        // A second tap during the transfer must not start another one.
        if (installer->transfer(audio_zipPath)) return;
        startRoutine(checkInternetConnection([this](bool online) {
                         if (!online) {
                             ConnectivityTest::openNoConnectionDialog();
                             return;
                         }
                         // The connectivity answer comes later, so the installer is looked up
                         // again instead of keeping the earlier pointer.
                         auto* again = TrackInstaller::instance();
                         if (!again) return;
                         showFace(downloadingBtn.get());
                         if (auto* text = downloadingPercentage.get()) text->text = NumberFormat::percent1(0);
                         if (auto* filler = downloadingFiller.get()) filler->fillAmount = 0;
                         again->downloadAudioData(Const::audio_zip_path + audio_zipPath);
                     }),
                     "music connectivity test");
        return;
    }
    // The package is installed, so this call is a preview. With no package and an empty reason
    // nothing happens; with a reason the package is removed.
    std::string why;
    if (const auto package = installedPackage(audio_zipPath, why))
        startRoutine(GetAudioClip(package->audioPath), "music preview");
    else if (!why.empty())
        forgetDamaged(audio_zipPath, why);
}

// The package name is passed in because a caller may have waited meanwhile and the row may show
// another track. The folder of the named package is removed in any case, but the toggle and button
// change only if the row still shows it.
void Audio_Data::forgetDamaged(const std::string& zip, const std::string& why) {
    spdlog::error("installed music {} no longer loads, removed to be fetched again: {}", zip, why);
    platform::Toast::show(kSomethingWrong);
    if (const auto folder = TrackInstaller::packageFolder(zip)) {
        // A failed removal does not throw. If the folder is still there, the row goes on offering
        // "use".
        std::error_code ec;
        fs::remove_all(*folder, ec);
    }
    if (auto* toggle = toggleBtn.get(); toggle && audio_zipPath == zip) toggle->setIsOnWithoutNotify(false);
    if (audio_zipPath == zip) showState();
}

void Audio_Data::cancelDownload() {
    // The button is not touched here: the frame update changes it once the installer no longer
    // reports the transfer.
    if (auto* installer = TrackInstaller::instance()) installer->cancel(audio_zipPath);
}

eng::Routine Audio_Data::GetAudioClip(std::string audioDirectoryPath) {
    // Copied before the wait, since the row can be given another track while the clip loads.
    const std::string zip = audio_zipPath;
    auto request = eng::AudioClipRequest::load("file://" + audioDirectoryPath);
    loadingPreview_ = true;
    co_await request;
    loadingPreview_ = false;
    if (!request->error().empty()) {
        if (auto* toggle = toggleBtn.get()) toggle->setIsOnWithoutNotify(false);
        forgetDamaged(zip, "its music " + audioDirectoryPath + " does not decode: " + request->error());
        co_return;
    }
    // The row may show another track by now; the preview is this track's all the same.
    auto* manager = AudioManager::_instance.get();
    if (!manager) co_return;
    // Must come before the toggle is switched on. That switch notifies onPreviewToggle, which
    // would load the clip again if the manager did not already report this track as playing.
    manager->playPreview(request->clip(), zip);
    if (auto* toggle = toggleBtn.get(); toggle && audio_zipPath == zip) {
        if (toggle->group) {
            toggle->setIsOn(true);  // the group switches the other items off
        } else {
            // Without a group there are no other toggles to switch off, so no notification is
            // needed.
            toggle->setIsOnWithoutNotify(true);
        }
    }
}

void Audio_Data::onPreviewToggle(bool on) {
    auto* manager = AudioManager::_instance.get();
    if (!manager) return;
    if (on) {
        if (!manager->isPreviewing(audio_zipPath)) downloadVideoAllData();
        return;
    }
    // Only the row whose track is playing may stop it. When a new preview makes the group switch
    // an older row off, the manager already reports the new track, and the new preview plays on.
    if (manager->isPreviewing(audio_zipPath)) manager->stopPreview();
}

// A window of this track cut in the trimmer goes to the editor instead of the whole track.
void Audio_Data::useBtnClick() {
    std::optional<AudioManager::Cut> cut;
    if (auto* manager = AudioManager::_instance.get()) {
        // The cut is taken off the preview source before the preview stops, because stopping
        // destroys the clip the source holds.
        cut = manager->takeCut(audio_zipPath);
        manager->stopPreview();
    }
    if (auto* toggle = toggleBtn.get()) toggle->setIsOnWithoutNotify(false);
    std::string why;
    const auto package = installedPackage(audio_zipPath, why);
    if (!package) {
        if (!why.empty()) forgetDamaged(audio_zipPath, why);
        return;
    }
    startRoutine(useTrack(package->lyricsPath, package->audioPath, std::move(cut)), "music use");
}

// The track goes to the editor only when both its files can be used: otherwise the editor keeps
// its music and the user hears of it.
eng::Routine Audio_Data::useTrack(std::string lyricsPath, std::string audioPath, std::optional<AudioManager::Cut> cut) {
    const std::string zip = audio_zipPath;  // the row may show another track by the end
    try {
        // Throws when the lyrics cannot be used. It runs before the branch below, so a cut window
        // gets the same check as a whole track.
        MusicPackage::checkLyrics(lyricsPath, Const::lyricsText_json_DecriptPass);
    } catch (const std::exception& e) {
        forgetDamaged(zip, e.what());
        co_return;
    }
    // A cut is already decoded, so the MP3 is not loaded again. Its start goes along for the
    // lyrics: a window cut from 42 to 60 passes 42.
    if (cut) {
        if (auto* manager = AudioManager::_instance.get()) {
            manager->useTrack(lyricsPath, audioPath, std::move(cut->clip), cut->from);
            manager->setTrackInUse(zip);
        }
        co_return;
    }
    // This load only proves that the MP3 decodes; the clip itself is not passed on. The editor
    // gets the path, and no window, which stands for the whole track.
    auto request = eng::AudioClipRequest::load("file://" + audioPath);
    co_await request;
    if (!request->error().empty()) {
        forgetDamaged(zip, "its music " + audioPath + " does not decode: " + request->error());
        co_return;
    }
    if (auto* manager = AudioManager::_instance.get()) {
        manager->useTrack(lyricsPath, audioPath);
        // Recorded only after both checks have passed, so a track that failed them is not marked
        // as in use.
        manager->setTrackInUse(zip);
    }
}

// A list shown again may hold tracks installed meanwhile from another list.
void Audio_Data::onEnable() { showState(); }

void Audio_Data::onDisable() {
    // One row being hidden switches off the whole group; the test spares the other rows from
    // repeating it.
    if (auto* group = toggleGroup1.get(); group && group->anyTogglesOn()) group->setAllTogglesOff(true);
}

eng::Routine Audio_Data::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}
