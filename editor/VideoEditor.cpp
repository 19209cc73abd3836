/*
 * Opens a template folder in the editor, plays it, lets the user put a name on it and clears
 * everything away on closing. setVideoData checks the folder and its manifest, stores the paths in
 * the shared EditorState and starts two routines, one for the music and one for the template's
 * asset package. The template routine waits for the music, because the animation speed is worked
 * out from the song's length, and then places the object and starts playback. A failure on that
 * path goes through failOpening, which closes the editor the same way as the back button.
 * ThemeSwitch works on the same state and restarts playback through playMusicPlayer.
 */
#include "editor/VideoEditor.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "beats/AudioSyncer.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "content/SafePath.h"
#include "content/ThumbnailCache.h"
#include "editor/AddingText.h"
#include "editor/FilterCheckScript.h"
#include "editor/LyricsThemeManager.h"
#include "engine/JsonReader.h"
#include "engine/Scene.h"
#include "engine/StoredSettings.h"
#include "engine/media/AudioClipRequest.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "platform/Toast.h"
#include "themes/OverlayColorSet.h"
#include "themes/VectorAnimationControl.h"

namespace fs = std::filesystem;

namespace {
// A screen or object that is not set in the scene is skipped, so callers need no check of their
// own.
void setShown(const eng::Ref<eng::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

// The part of the texture that fills the image's rectangle without stretching it: the middle of
// the texture, cut to the rectangle's shape.
eng::Rect coveringUv(const eng::RawImage& image, const eng::Texture2D& texture) {
    const auto* rect = eng::RectTransform::of(image.gameObject());
    const eng::Vec2 size = rect ? rect->size() : eng::Vec2{};
    // A rectangle or texture without a size would lead to a division by zero below, so the whole
    // texture is shown instead.
    if (size.x <= 0 || size.y <= 0 || texture.width() <= 0 || texture.height() <= 0) return {0, 0, 1, 1};
    const float shown = size.x / size.y, picture = static_cast<float>(texture.width()) / texture.height();
    if (picture > shown) {
        // The picture is wider than the slot, so its sides are cut: a 200x100 texture in a square
        // slot gives shown 1, picture 2 and w 0.5, which is the middle half from 0.25 to 0.75.
        const float w = shown / picture;
        return {(1 - w) / 2, 0, w, 1};
    }
    // The picture is taller than the slot, or of the same shape: a 100x200 texture in a square
    // slot gives h 0.5, starting at 0.25. Equal shapes give h 1 and cut nothing.
    const float h = picture / shown;
    return {0, (1 - h) / 2, 1, h};
}

// Takes a texture off a raw image and frees it now.
void destroyTexture(eng::RawImage* image) {
    if (!image || !image->texture) return;
    image->texture->destroy();
    image->texture.reset();
    // The cut belonged to the texture just freed; left in place, it would crop the next one
    // wrongly.
    image->uvRect = {0, 0, 1, 1};
}
}  // namespace

VideoEditor::VideoEditor(eng::Component& host, EditorState& state, EditorScreens screens, ThumbnailCache& thumbnails,
                         eng::Event<bool>& songPaused)
    : host_(host), s_(state), screens_(screens), thumbnails_(thumbnails), songPaused_(songPaused) {}

void VideoEditor::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

// Both routines count: the music may still be loading after the package has failed, and the
// template routine goes on after the music is there.
bool VideoEditor::isOpening() const { return !musicLoader_.done() || !templateLoader_.done(); }

// ---- opening -------------------------------------------------------------------------------------

void VideoEditor::setVideoData(std::string directoryVideoData, std::string thubnail_Name, std::string velto_theme_path,
                               std::string) {
    // Only a template folder of the data root is opened, and only plain file names are joined to
    // it: the same rule as the install and the installed check.
    const std::string templates = DataFolders::path(DataFolders::kHomeDataVideo);
    // The size check asks for at least one character between the root and the closing slash. With
    // a root "root/" of 5 characters, "root/abc/" has 9, which is more than 6, and the name cut
    // out below is the 3 characters "abc".
    const bool inTemplates = directoryVideoData.starts_with(templates) && directoryVideoData.ends_with("/") &&
                             directoryVideoData.size() > templates.size() + 1;
    const std::string folderName =
        inTemplates ? directoryVideoData.substr(templates.size(), directoryVideoData.size() - templates.size() - 1)
                    : std::string();
    if (!SafePath::isSafeSegment(folderName) ||
        (!velto_theme_path.empty() && !SafePath::isSafeSegment(velto_theme_path))) {
        spdlog::warn("refused to open template {} with asset package '{}': not a template folder and plain name",
                     directoryVideoData, velto_theme_path);
        return;
    }
    const std::string manifestPath = directoryVideoData + Const::video_data_allJson;
    if (!fs::exists(manifestPath)) return;
    std::string lyricsFile, musicFile;
    try {
        std::ifstream in(manifestPath, std::ios::binary);
        const nlohmann::json manifest = eng::parseJsonLimited(in);
        // at() throws on a missing key or an empty list, so an incomplete manifest ends in the
        // catch below just like unreadable JSON.
        const nlohmann::json& first = manifest.at("MUSIC_CONTENT").at(0);
        lyricsFile = CryptoHelper::encryptName(first.at("music_json_file").get<std::string>(), Const::test_pass);
        musicFile = CryptoHelper::encryptName(first.at("music_mp3_file").get<std::string>(), Const::test_pass);
    } catch (const std::exception& e) {
        spdlog::error("template manifest {} cannot be read: {}", manifestPath, e.what());
        platform::Toast::show(kOpenFailed);
        return;
    }
    // A deciphered name is one file of the folder: a manifest that names another place opens
    // nothing at all.
    if (!SafePath::isSafeSegment(lyricsFile) || !SafePath::isSafeSegment(musicFile)) {
        spdlog::error("template manifest {} refused: its files '{}' and '{}' must be plain file names", manifestPath,
                      lyricsFile, musicFile);
        platform::Toast::show(kOpenFailed);
        return;
    }
    // Nothing in the shared state has changed up to here, so a refused call leaves the open
    // template as it is. A second opening would overwrite the paths and routine handles the first
    // one still uses.
    if (isOpening() || s_.currentAssetBundleObject) {
        spdlog::warn("template {} not opened: the editor already holds one", directoryVideoData);
        return;
    }
    setShown(screens_.loadingScreen, true);
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get())
        if (auto* search = home->searchExistingVideoNameInput.get()) search->setText("");
    s_.lyrics_path = directoryVideoData + lyricsFile;
    // ThemeSwitch shifts the lines of a new lyric block whenever this is above zero, so a window
    // left over from earlier music would shift this template's lines too.
    s_.lyricsStart = 0;
    s_.velto_asset_path = velto_theme_path;
    s_.total_no_photos = "6";
    s_.audio_path = musicFile;
    spdlog::info("opening template {}: lyrics {}, music {}, asset package {}, thumbnail {}", directoryVideoData,
                 s_.lyrics_path, s_.audio_path, s_.velto_asset_path, thubnail_Name);

    // Six fresh photo buttons, "0" to "5", in order.
    auto* prefab = s_.photoSelectionButtonPrefab.get();
    auto* parent = s_.photoSelectionButtonParent.get();
    if (prefab && parent) {
        for (int i = 0; i < 6; ++i) {
            eng::GameObject* button = parent->scene()->instantiate(*prefab, parent);
            button->name = std::to_string(i);
            button->setActive(true);
            // Closing destroys the buttons through this list, so a button left out of it would
            // stay in the container for the next opening.
            s_.photoSelectionSetRaw.push_back(eng::Ref<eng::GameObject>(button));
        }
    } else {
        spdlog::warn("the editor scene has no photo button template or container: no photo buttons");
    }

    setShown(screens_.mainScreen, false);
    s_.fetchDataStringPath = directoryVideoData;

    // The template's thumbnail stands in for the photos until one is picked (from the cache only).
    eng::Ref<eng::RawImage> placeholder;
    if (auto* layer = s_.mainAnimator.get())
        if (auto* filters = layer->gameObject()->getComponent<FilterCheckScript>(); filters && !filters->obj.empty())
            if (auto* first = filters->obj.front().get()) placeholder = eng::Ref(first->getComponent<eng::RawImage>());
    host_.startRoutine(thumbnails_.fetchImageForCategory(thubnail_Name, placeholder, {}, true), "placeholder photo");

    // Comes last because the two loading routines read the folder, music name and package name
    // stored above.
    onDoneCropActivity();
}

// With a template already in the editor this only restarts playback; otherwise it starts the two
// loading routines side by side.
void VideoEditor::onDoneCropActivity() {
    if (s_.currentAssetBundleObject) {
        playMusicPlayer();
        return;
    }
    // A flag left from an earlier failed opening would end the template routine's wait at once,
    // before this music had a chance to load.
    musicFailed_ = false;
    musicLoader_ = host_.startRoutine(loadMusic(), "music loader");
    templateLoader_ = host_.startRoutine(loadTemplate(), "template loader");
}

eng::Routine VideoEditor::loadMusic() {
    const std::string file = (fs::path(s_.fetchDataStringPath) / s_.audio_path).string();
    auto request = eng::AudioClipRequest::load("file://" + file);
    co_await request;
    if (request->error().empty()) {
        s_.videoAudioClip = request->clip();
    } else {
        spdlog::error("the template's music {} does not load: {}", file, request->error());
        // The failure is only noted here. The template routine sees the flag and does the closing,
        // so the editor is closed from one place.
        musicFailed_ = true;
    }
}

// Runs in a fixed order: package, music, object, lyrics, animation speed, placing, playback. Each
// step needs the ones before it, and a failure up to taking the object ends in failOpening.
eng::Routine VideoEditor::loadTemplate() {
    // One name serves twice: it is the package's file name in the magic folder and the name of the
    // object inside it.
    const std::string name = s_.velto_asset_path;
    const std::string file = (fs::path(DataFolders::path(DataFolders::kMagic)) / name).string();
    auto request = eng::PackageCache::load(file);
    co_await request;
    if (!request->error().empty())
        co_return co_await failOpening("its asset package does not load: " + request->error());
    // Kept in a member rather than a local, so that closing the editor halfway can still unload
    // it.
    package_ = request->package();
    if (!package_->contains(name)) co_return co_await failOpening("its asset package holds no object named " + name);

    // The music routine ends by setting either the clip or the flag, so this wait ends on success
    // and on failure alike.
    co_await eng::WaitUntil{[this] { return s_.videoAudioClip != nullptr || musicFailed_; }};
    if (!s_.videoAudioClip) co_return co_await failOpening("its music does not load");
    if (auto* source = s_.video_audioSource.get()) source->setClip(s_.videoAudioClip);

    auto taken = package_->loadObject(name);
    co_await taken;
    if (!taken->object()) co_return co_await failOpening("its object cannot be taken: " + taken->error());
    eng::GameObject* object = taken->object();
    // Stored before the next wait because the object is not under the template anchor yet: closing
    // finds it only through this reference.
    s_.currentAssetBundleObject = eng::Ref<eng::GameObject>(object);
    // The template's components start (they read their clips and controllers) before the editor
    // reads its animator and plays it.
    co_await eng::NextFrame{};
    // The object can be destroyed during the frame that just passed, and the plain pointer must
    // not be used after that.
    if (!s_.currentAssetBundleObject) co_return;
    s_._lyrics = eng::Ref<LyricalSync>(object->getComponent<LyricalSync>());

    takeOverlayColors(object);

    if (auto* lyrics = s_._lyrics.get()) {
        // Waits for this opening's own answer: a flag left set by an earlier template would end
        // the wait before these lyrics are read, and one that reports failure would never end it.
        lyricsAnswered_ = false;
        lyrics->setDetailsButtons(s_.lyrics_path, [this](bool loaded) {
            s_.isDone1 = loaded;
            lyricsAnswered_ = true;
        });
        // The second condition ends the wait when the lyric block itself is destroyed, since its
        // answer might then never come.
        co_await eng::WaitUntil{[this] { return lyricsAnswered_ || !s_._lyrics; }};
        if (!s_.isDone1) spdlog::warn("the template's lyrics {} did not load; it plays without them", s_.lyrics_path);
    }

    s_.videoAnimator = eng::Ref<eng::Animator>(object->getComponent<eng::Animator>());
    if (auto* animator = s_.videoAnimator.get()) {
        if (auto clip = getAnimatorClipInfo(animator)) {
            s_.m_ClipName = clip->name;
            // The animation ends together with the music.
            const float music = s_.videoAudioClip->length();
            // A clip of 30 seconds with music of 20 gets speed 1.5, and 30 / 1.5 is 20 seconds.
            // Music without a length leaves the speed as it is.
            if (music > 0 && clip->length != music) animator->speed = clip->length / music;
        }
    }

    // The template goes under the anchor only now, with its lyrics read and its speed set.
    if (auto* anchor = s_.veltoassetBundleParent.get()) object->setParent(anchor, false);
    object->transform.localScale = {1, 1, 1};
    package_->unload(true);
    // An empty package_ tells the closing code that there is nothing left to unload.
    package_.reset();

    showEditorScreen();
    if (auto* themes = LyricsThemeManager::_instance.get()) themes->setDetailsButtons();
    // Also takes down the loading screen, which has covered the editor since setVideoData.
    playMusicPlayer();
}

// The toggle is switched without notifying its listeners, so the photo panel has to be shown by
// hand as well.
void VideoEditor::showEditorScreen() {
    setShown(screens_.videoEditingScreen, true);
    // The photo tab is where every opening starts (closing hid the tab panels).
    if (auto* bar = screens_.bottomBtn.get())
        if (auto* photoTab = bar->getComponentInChildren<eng::Toggle>()) photoTab->setIsOnWithoutNotify(true);
    setShown(screens_.photoSelection, true);
}

// Awaited by the template routine at each of its failures. The reason goes to the log only; the
// user sees the general toast.
eng::Routine VideoEditor::failOpening(std::string why) {
    spdlog::error("template {} cannot be opened: {}", s_.fetchDataStringPath, why);
    // The music loader ends first: its decoding has nothing to stop it halfway, and the opening is
    // over only when nothing of it runs any more.
    co_await eng::WaitUntil{[this] { return musicLoader_.done(); }};
    // Called from the template loader, which ends right after: closing must not stop it under
    // its own feet.
    templateLoader_ = {};
    // Hidden here because closing does not touch the loading screen, and playMusicPlayer, which
    // otherwise hides it, is not reached.
    setShown(screens_.loadingScreen, false);
    backBtnClickToEditScreen();
    platform::Toast::show(kOpenFailed);
}

// ---- playback ------------------------------------------------------------------------------------

void VideoEditor::takeOverlayColors(eng::GameObject* object) {
    // An object without a colour set leaves the overlay as it was. A set without beat colours is a
    // different case: it switches the overlay off below.
    auto* colors = object ? object->getComponent<OverlayColorSet>() : nullptr;
    auto* overlay = s_.overlayBg.get();
    if (!colors || !overlay) return;
    if (!colors->beatColors.empty()) {
        overlay->restColor = colors->restColor;
        overlay->beatColors = colors->beatColors;
        // Switched on again explicitly, because an earlier theme without beat colours may have
        // disabled it.
        overlay->setEnabled(true);
    } else {
        overlay->restColor = eng::Color{0, 0, 0, 0};
        overlay->setEnabled(false);
        // Still, it shows its rest colour rather than the last beat colour it reached.
        if (auto* image = overlay->gameObject()->getComponent<eng::Image>()) image->color = overlay->restColor;
        if (auto* raw = overlay->gameObject()->getComponent<eng::RawImage>()) raw->color = overlay->restColor;
    }
}

// Restarts everything together from the beginning: lyrics and vector animations are stopped first,
// the beat reactors settle, and then lyrics, vectors, music and template animation start. It
// serves a new opening, a theme switch and a repeated start alike, so it must not assume that
// anything is stopped.
void VideoEditor::playMusicPlayer() {
    if (auto* lyrics = s_._lyrics.get()) lyrics->stopLyrics();
    if (auto* vectors = VectorAnimationControl::_instance.get()) vectors->stopAnimation();
    if (auto* loading = screens_.loadingScreen.get(); loading && loading->activeSelf()) loading->setActive(false);
    if (auto* layer = s_.mainAnimator.get(); layer && !s_.currentTransitionName.empty()) {
        layer->setEnabled(true);
        layer->stop(s_.currentTransitionName);
        layer->play(s_.currentTransitionName);
    }
    setShown(s_.playBtn, false);
    // The beat reactors of the whole stage start from rest with the music.
    if (auto* anchor = s_.veltoassetBundleParent.get()) {
        // Climbs to the ancestor just below the root. With root, canvas, panel and anchor nested
        // in that order, it ends at the canvas, so reactors outside the template are settled too.
        // An anchor that is itself the root is used directly.
        const eng::GameObject* stage = anchor;
        while (stage->parent() && stage->parent()->parent()) stage = stage->parent();
        AudioSyncer::settleAllAtRest(*stage);
    }
    if (auto* lyrics = s_._lyrics.get()) lyrics->playLyrics();
    if (auto* vectors = VectorAnimationControl::_instance.get()) vectors->playAnimation();
    if (auto* source = s_.video_audioSource.get()) {
        source->stop();
        source->play();
    }
    if (auto* animator = s_.videoAnimator.get()) {
        // stopAllVideoActivity switches the animator off, so it has to be enabled before it can
        // play.
        animator->setEnabled(true);
        if (!s_.m_ClipName.empty()) animator->play(s_.m_ClipName, -1, 0);
    }
    // False tells the listeners that the song is running; stopAllVideoActivity raises true.
    songPaused_.raise(false);
}

void VideoEditor::stopAllVideoActivity() {
    if (auto* lyrics = s_._lyrics.get()) lyrics->stopLyrics();
    if (auto* vectors = VectorAnimationControl::_instance.get()) vectors->stopAnimation();
    if (auto* source = s_.video_audioSource.get()) source->stop();
    // Disabled rather than cleared: the animator and its clip name stay known, and playMusicPlayer
    // starts the clip again from its beginning.
    if (auto* animator = s_.videoAnimator.get()) animator->setEnabled(false);
    if (auto* layer = s_.mainAnimator.get()) layer->stop();
    setShown(s_.playBtn, true);
    songPaused_.raise(true);
}

// Only passes the state on to the event's listeners, with true for paused; no player is touched
// here.
void VideoEditor::BUTTON_PlayPause(bool isCheck) { songPaused_.raise(isCheck); }

float VideoEditor::GetCurrentAnimationTime() {
    auto* layer = s_.mainAnimator.get();
    if (!layer) return 0;
    // The first playing clip is remembered in the shared state. When none is playing, the name
    // from an earlier call stays, so the time of that clip is returned.
    for (const auto& state : layer->states())
        if (state.playing() && state.clip) {
            s_.clip = state.clip->name;
            break;
        }
    // No clip has been seen playing so far, so there is no state to ask for a time.
    if (s_.clip.empty()) return 0;
    const auto* state = layer->state(s_.clip);
    return state ? static_cast<float>(state->time) : 0.0f;
}

// Gives the first clip on layer 0, or null when there is none. Callers then leave the animation
// speed unchanged.
std::shared_ptr<const eng::AnimationClip> VideoEditor::getAnimatorClipInfo(const eng::Animator* n_Animator) {
    if (!n_Animator) return nullptr;
    const auto infos = n_Animator->getCurrentAnimatorClipInfo(0);
    return infos.empty() ? nullptr : infos.front().clip;
}

// ---- the name text -------------------------------------------------------------------------------

eng::GameObject* VideoEditor::templateObject() {
    // When the reference is empty, the anchor's first child is taken as the template and
    // remembered for later calls.
    if (!s_.currentAssetBundleObject)
        if (auto* anchor = s_.veltoassetBundleParent.get(); anchor && anchor->childCount() > 0)
            s_.currentAssetBundleObject = eng::Ref<eng::GameObject>(anchor->child(0));
    return s_.currentAssetBundleObject.get();
}

void VideoEditor::EditText() {
    auto* object = s_.currentAssetBundleObject.get();
    // Checked before anything is stopped, so a template without a name label keeps playing and
    // only the toast appears.
    if (!object || !object->getComponent<AddingText>()) {
        platform::Toast::show(kNoNameLabel);
        return;
    }
    stopAllVideoActivity();
    // The popup opens empty: what was typed before and then cancelled (or left when the editor
    // closed) is not the name and must not be applied by a later confirm.
    if (auto* input = s_.inputName.get()) input->setText("");
    setShown(screens_.TextEditPopup, true);
}

// Puts the typed name on the template's label and in the stored settings, so the two stay the
// same. An empty input never erases a name given earlier.
void VideoEditor::addName() {
    auto* object = templateObject();
    auto* label = object ? object->getComponent<AddingText>() : nullptr;
    if (!label) {
        setShown(screens_.TextEditPopup, false);
        return;
    }
    auto* input = s_.inputName.get();
    const std::string typed = input ? input->text : std::string();
    auto show = [label](const std::string& name) {
        if (auto* text = label->text.get()) text->text = name;
    };
    if (typed.empty()) {
        // The default makes a name that was never stored count the same as kNoName.
        const std::string stored = eng::StoredSettings::getString(kNameKey, kNoName);
        // With "Anna" stored, confirming an empty field returns here, and both the label and the
        // setting keep "Anna".
        if (stored != kNoName) {
            if (input) input->setText("");
            return;
        }
        eng::StoredSettings::setString(kNameKey, kNoName);
        show(kNoName);
    } else {
        // Exactly as typed: spaces are part of the name.
        eng::StoredSettings::setString(kNameKey, typed);
        show(typed);
    }
    if (input) input->setText("");
}

// ---- closing -------------------------------------------------------------------------------------

void VideoEditor::backBtnClickToEditScreen() {
    // An opening under way ends here: nothing of it is placed after the editor closed.
    musicLoader_.stop();
    // Does nothing to a failed opening: failOpening has already emptied this handle, because it is
    // running inside that very routine.
    templateLoader_.stop();
    // Still set only when the opening was cut short between loading the package and placing the
    // object.
    if (package_) {
        package_->unload(false);
        package_.reset();
    }
    s_.currentTransitionName = "None";
    for (auto& image : s_.seletecPhotoImage) destroyTexture(image.get());
    s_.seletecPhotoImage.clear();
    for (auto& button : s_.photoSelectionSetRaw)
        if (auto* b = button.get()) b->scene()->destroyImmediate(b);
    if (s_.videoAudioClip) {
        // The source lets go of the clip before the clip is destroyed, so it is not left holding a
        // dead one.
        if (auto* source = s_.video_audioSource.get()) source->setClip(nullptr);
        s_.videoAudioClip->destroy();
    }
    for (auto& slot : s_.selectImgsList)
        for (auto& image : slot.selectedImgs) destroyTexture(image.get());
    // The buttons are destroyed above, so their references go too; the next opening adds its six
    // to an empty list.
    s_.photoSelectionSetRaw.clear();
    // For a placed template this destroys the same object currentAssetBundleObject refers to. That
    // reference then reads as null, and the next step finds an object only if it was never placed.
    if (auto* anchor = s_.veltoassetBundleParent.get(); anchor && anchor->childCount() > 0)
        anchor->scene()->destroyImmediate(anchor->child(0));
    // A template object taken but not yet placed (closing while the lyrics load).
    if (auto* object = s_.currentAssetBundleObject.get()) object->scene()->destroyImmediate(object);
    // The lyrics theme applied in this editor goes with it.
    if (auto* themes = LyricsThemeManager::_instance.get())
        if (auto* holder = themes->appliedLyricsHolder.get(); holder && holder->childCount() > 0)
            holder->scene()->destroy(holder->child(0));
    s_.m_ClipName.clear();
    s_.videoAnimator = {};
    s_.videoAudioClip.reset();
    // setVideoData refuses to open a template while this is set, so it has to be empty for the
    // next opening.
    s_.currentAssetBundleObject = {};
    s_._lyrics = {};
    s_.currentButtonTexture = {};
    s_.currentPhotoSelectIndex = 0;
    setShown(screens_.TextEditPopup, false);
    setShown(screens_.videoEditingScreen, false);
    setShown(screens_.mainScreen, true);
    setShown(screens_.bottomBtn, true);
    setShown(screens_.photoSelection, false);
    setShown(screens_.beatSelection, false);
    setShown(screens_.magicSelection, false);
    setShown(screens_.lyricsSelection, false);
    // The name belongs to one editing session: the next template starts without it, and an empty
    // confirm there does not find the old one.
    eng::StoredSettings::setString(kNameKey, kNoName);
}

// ---- the photo slots -----------------------------------------------------------------------------

void VideoEditor::setPlaceholder(const std::shared_ptr<eng::Texture2D>& texture) {
    // At most the first six slots are filled, matching the six photo buttons: a list of 8 gets the
    // placeholder in slots 0 to 5, a list of 4 in all four.
    const std::size_t slots = std::min<std::size_t>(6, s_.selectImgsList.size());
    for (std::size_t i = 0; i < slots; ++i)
        for (auto& image : s_.selectImgsList[i].selectedImgs)
            if (auto* raw = image.get()) {
                // A null texture clears the slot, and the next line then goes back to the full
                // picture area.
                raw->texture = texture;
                // The thumbnail's shape is not the slot's: it is cut, never stretched.
                raw->uvRect = texture ? coveringUv(*raw, *texture) : eng::Rect{0, 0, 1, 1};
            }
}
