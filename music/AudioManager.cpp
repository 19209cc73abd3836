/*
 * Builds the music library from two catalogs, searches it, plays previews and hands a chosen track
 * to the editor. downLoadAudioJSON tests the connection, refreshes the cached category and content
 * catalogs when online, and ends in setData, which reads the cache whether or not anything was
 * fetched. The build leaves one button and one list per category, plus index-aligned title and
 * package vectors that the search runs over. Previews share one audio source; previewZip_ names
 * the track it plays and cut_ holds the window trimmed from it. useCut turns that window into the
 * trackChosen event, so a preview or an offer of the editor's music comes first, then clipCut,
 * then useCut or takeCut.
 */
#include "music/AudioManager.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "engine/JsonReader.h"
#include "engine/Scene.h"
#include "engine/WebRequest.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"
#include "music/AudioContent_ScrollData.h"
#include "music/Audio_cat_button.h"
#include "music/MusicPackage.h"
#include "music/TrackInstaller.h"
#include "platform/AtomicFile.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using nlohmann::json;

// These strings are the names scene files use for the fields and methods, so renaming one here
// also means changing the scenes that bind it.
void AudioManager::reflect(eng::TypeBuilder<AudioManager>& t) {
    t.field("toggleGroup", &AudioManager::toggleGroup)
        .field("catButton", &AudioManager::catButton)
        .field("catScrollParent", &AudioManager::catScrollParent)
        .field("catScrollPrefab", &AudioManager::catScrollPrefab)
        .field("searchCateHomeContent", &AudioManager::searchCateHomeContent)
        .field("searchCatScrollParent", &AudioManager::searchCatScrollParent)
        .field("searchExistingVideoNameInput", &AudioManager::searchExistingVideoNameInput)
        .field("searchIcon", &AudioManager::searchIcon)
        .field("noResults", &AudioManager::noResults)
        .field("_audSourceFromList", &AudioManager::_audSourceFromList)
        .field("editorMusic", &AudioManager::editorMusic)
        .method("downLoadAudioJSON", &AudioManager::downLoadAudioJSON)
        .method("searchVideoSong", &AudioManager::searchVideoSong)
        .method("resetInputSearch", &AudioManager::resetInputSearch)
        .method("onInputFieldSelectForSearch", &AudioManager::onInputFieldSelectForSearch)
        .method("stopPreview", &AudioManager::stopPreview);
}

void AudioManager::awake() {
    // The first manager to wake becomes the shared instance; a later one does not replace it while
    // the reference still holds.
    if (!_instance) _instance = eng::Ref<AudioManager>(this);
    // The subscription is kept in a member because the listener is registered only while it is
    // held. The lambda uses this, so it must not outlive the manager.
    if (auto* field = searchExistingVideoNameInput.get())
        searchTextChanged_ = field->onValueChanged.addListener([this](const std::string&) { searchVideoSong(); });
}

namespace {

// Gives no value when the file cannot be opened, which callers tell apart from an existing but
// empty file. Binary mode keeps the stored bytes exactly as they were written.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An address without a usable cache name gives "". fetchCatalog then refuses to store, and setData
// finds no such file, so both treat it as a missing catalog.
std::string categoryCache() {
    return DataFolders::cacheFileFor(DataFolders::kTestData, Const::audio_cat_icon_json).value_or("");
}
std::string contentCache() {
    return DataFolders::cacheFileFor(DataFolders::kTestData, Const::audio_content_data_json).value_or("");
}

// Fetches a catalog with a plain GET and stores the answer's bytes when they parse as JSON
// (after deciphering, for an enciphered one); false, with a log line, otherwise.
eng::Routine fetchCatalog(std::string url, std::string cacheFile, std::string password, bool& stored) {
    // stored refers to a local of the awaiting routine, which stays alive in that routine's frame.
    // It is cleared first so that each early co_return below reports failure.
    stored = false;
    auto request = eng::sendWebRequest(platform::HttpRequest::get(url));
    eng::AbortUnlessDone abortIfStopped(request);
    co_await request;
    if (request->failed()) {
        spdlog::warn("music catalog {} not fetched: {}", url, request->error());
        co_return;
    }
    // The parse result is thrown away: it only proves the answer readable before the cache is
    // touched. A bad answer throws here, ahead of the write, so the previous cached copy survives.
    try {
        const std::string& body = request->text();
        (void)eng::parseJsonLimited(password.empty() ? body : CryptoHelper::encryptName(body, password));
        if (cacheFile.empty()) throw std::runtime_error("no cache file name in its address");
        // The body is stored as received, still enciphered where a password applies; setData
        // deciphers it again when it reads the cache.
        platform::writeFileAtomically(cacheFile, body);
    } catch (const std::exception& e) {
        spdlog::warn("music catalog {} not stored: {}", url, e.what());
        co_return;
    }
    stored = true;
}

// ASCII case folding, the catalog's titles being ASCII.
std::string folded(std::string s, bool upper) {
    // Bytes outside A-Z and a-z pass through unchanged, so the length stays the same and
    // multi-byte characters remain intact.
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string withoutBrackets(const std::string& name) {
    std::string cleaned;
    for (char c : name)
        if (c != '[' && c != ']') cleaned += c;
    return cleaned;
}

}  // namespace

// A call made while an earlier one is still fetching gets past the built_ check and fetches too;
// the setDataRan_ guard in setData then keeps the lists from being built twice.
void AudioManager::downLoadAudioJSON() {
    ++downLoadAudioJSONCalls_;
    if (built_) return;  // the library is built once per run
    spdlog::info("music library: building the music lists");
    startRoutine(checkInternetConnection([this](bool online) {
                     if (online) {
                         startRoutine(GetWebLinkText(Const::audio_cat_icon_json), "music category catalog");
                     } else {
                         // Offline, the fetches are skipped and the library comes straight from
                         // the cached catalogs of an earlier run.
                         setData();
                     }
                 }),
                 "music connectivity test");
}

// A catalog that could not be fetched leaves its cached copy as it was, and the library is built
// from what the cache holds: a server that fails for a while does not empty the library.
eng::Routine AudioManager::GetWebLinkText(std::string URL) {
    bool stored = false;
    co_await fetchCatalog(URL, categoryCache(), "", stored);
    if (stored) {
        // The content catalog is asked for only after a fresh category catalog was stored;
        // otherwise both are taken from the cache.
        startRoutine(GetContentWebLinkText(Const::audio_content_data_json), "music content catalog");
    } else {
        setData();
    }
}

eng::Routine AudioManager::GetContentWebLinkText(std::string URL) {
    bool stored = false;
    co_await fetchCatalog(URL, contentCache(), Const::homeContent_json_DecriptPass, stored);
    // Runs whether or not the fetch stored anything, since an older cached copy may still serve.
    setData();
}

// Makes a button and a list for each usable category and returns the lists' data components in
// button order. An unreadable catalog gives an empty result, and setData carries on with no
// category lists.
std::vector<AudioContent_ScrollData*> AudioManager::buildCategories(const std::string& categoryFile) {
    std::vector<AudioContent_ScrollData*> lists;
    json categories;
    try {
        const auto text = readText(categoryFile);
        if (!text) throw std::runtime_error("missing");
        categories = std::move(eng::parseJsonLimited(*text).at("MUSIC_CATEGORY"));
        if (!categories.is_array()) throw std::runtime_error("MUSIC_CATEGORY is not a list");
    } catch (const std::exception& e) {
        spdlog::warn("music category catalog {} unreadable: {}", categoryFile, e.what());
        return lists;
    }
    eng::Scene* scene = this->scene();
    std::vector<std::string> names;
    for (const json& record : categories) {
        // One malformed record costs only itself. A missing or non-text image is milder: the
        // category is kept with an empty image name.
        if (!record.is_object() || !record.value("name", json()).is_string()) {
            spdlog::warn("music category catalog {}: a record without a text \"name\" skipped", categoryFile);
            continue;
        }
        const std::string name = record.at("name").get<std::string>();
        const std::string image =
            record.value("image", json()).is_string() ? record.at("image").get<std::string>() : "";
        // Tracks find their list by category name, so a second list of the same name would never
        // receive one.
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            spdlog::warn("music category catalog {}: a second category \"{}\" skipped", categoryFile, name);
            continue;
        }
        // Checked before anything is instantiated, so that a scene lacking a template or parent
        // never leaves a button without its list.
        if (!catButton || !toggleGroup || !catScrollPrefab || !catScrollParent) break;
        eng::GameObject* button = scene->instantiate(*catButton, toggleGroup->gameObject());
        button->name = name;
        if (auto* label = button->find("Label"))
            if (auto* text = label->getComponent<eng::Text>()) text->text = name;
        button->setActive(true);
        eng::GameObject* list = scene->instantiate(*catScrollPrefab, catScrollParent.get());
        list->name = name + "_ContentScroll";
        list->setActive(true);
        auto* cat = button->getComponent<Audio_cat_button>();
        if (cat) {
            cat->catImg_path = Const::audio_cat_icon_path + image;
            cat->cat_ScrollerObject = eng::Ref<eng::GameObject>(list);
        }
        // Buttons, names and lists grow together: index i means the same category in all three,
        // and setData relies on it. An entry in lists is null when the list template has no
        // AudioContent_ScrollData, so users must test it.
        homeContentScrollingObject.push_back(eng::Ref<eng::GameObject>(button));
        names.push_back(name);
        lists.push_back(list->getComponent<AudioContent_ScrollData>());
    }
    // The button that starts on: the app's own category, else the first; every list shows
    // exactly while its button is on.
    std::size_t on = 0;
    if (const auto it = std::find(names.begin(), names.end(), Const::categoryApp); it != names.end())
        on = static_cast<std::size_t>(it - names.begin());
    for (std::size_t i = 0; i < homeContentScrollingObject.size(); ++i) {
        eng::GameObject* button = homeContentScrollingObject[i].get();
        if (auto* toggle = button->getComponent<eng::Toggle>()) {
            // The state is set before joining because a toggle that joins while on switches the
            // group's others off, and isOn defaults to true. No change event is raised, so the
            // matching list is shown or hidden directly below.
            toggle->setIsOnWithoutNotify(i == on);
            toggle->setGroup(toggleGroup.get());
        }
        if (auto* cat = button->getComponent<Audio_cat_button>())
            if (auto* list = cat->cat_ScrollerObject.get()) list->setActive(i == on);
    }
    return lists;
}

// Builds the whole library from the cached files, at most once. Category lists must exist before
// the tracks are read, since each track is appended to its list as it is deciphered.
void AudioManager::setData() {
    if (setDataRan_) return;
    // Whatever the catalogs hold, the build ends here: nothing later fills the lists.
    struct Settle {
        bool& settled;
        ~Settle() { settled = true; }
    } settle{settled_};
    const std::string categoryFile = categoryCache();
    // Returning here leaves setDataRan_ and built_ false, so a later downLoadAudioJSON call may
    // try again.
    if (!fs::exists(categoryFile)) {
        spdlog::warn("music library: no music category catalog; the library stays empty");
        return;
    }
    setDataRan_ = true;
    eng::Scene* scene = this->scene();

    // The results list, a copy of its template.
    if (auto* templ = searchCateHomeContent.get(); templ && searchCatScrollParent) {
        // searchCateHomeContent changes from the template to its copy here. A second pass would
        // copy the copy, one reason setDataRan_ is set beforehand.
        eng::GameObject* results = scene->instantiate(*templ, searchCatScrollParent.get());
        results->name = "AudioSearchCategory_ContentScroll";
        searchCateHomeContent = eng::Ref<eng::GameObject>(results);
        GridWithNameElements2 = eng::Ref<eng::GameObject>(results);
        searchResults = eng::Ref<AudioContent_ScrollData>(results->getComponent<AudioContent_ScrollData>());
        results->setActive(false);
    }
    const auto lists = buildCategories(categoryFile);
    std::vector<std::string> names;
    // Read back from the buttons, so names[i] belongs to lists[i] even where catalog records were
    // skipped.
    for (auto& object : homeContentScrollingObject) names.push_back(object->name);

    const std::string contentFile = contentCache();
    const auto text = readText(contentFile);
    if (!text) {
        spdlog::warn("music library: no music content catalog; the lists stay empty");
        // The build counts as done although no tracks were read: the category buttons exist, and
        // building again would duplicate them.
        built_ = true;
        return;
    }
    json records;
    try {
        // Two layers are undone: the file as a whole here, then each track's fields with a
        // different password in the loop below.
        records = std::move(eng::parseJsonLimited(CryptoHelper::encryptName(*text, Const::homeContent_json_DecriptPass))
                                .at("MUSIC_CONTENT"));
        if (!records.is_array()) throw std::runtime_error("MUSIC_CONTENT is not a list");
    } catch (const std::exception& e) {
        spdlog::warn("music content catalog {} unreadable: {}", contentFile, e.what());
        built_ = true;
        return;
    }
    std::size_t index = 0;
    for (const json& record : records) {
        // Counted before anything can be skipped, so the log gives the record's place in the
        // catalog, starting at 1.
        ++index;
        std::string category, name, zip;
        // All three fields are deciphered before any is stored. A record failing on its last field
        // therefore adds nothing, and the title and package vectors stay index-aligned.
        try {
            category = CryptoHelper::encryptName(record.at("category").get<std::string>(), Const::test_pass);
            name = CryptoHelper::encryptName(record.at("name").get<std::string>(), Const::test_pass);
            zip = CryptoHelper::encryptName(record.at("zip").get<std::string>(), Const::test_pass);
        } catch (const std::exception& e) {
            spdlog::warn("music content catalog {}: track {} skipped: {}", contentFile, index, e.what());
            continue;
        }
        // A track whose category has no button is still kept here, so the search can find it
        // although no category list shows it.
        homeContent_videoName.push_back(name);
        homeContent_videodataZip.push_back(zip);
        if (const auto it = std::find(names.begin(), names.end(), category); it != names.end())
            if (auto* list = lists[static_cast<std::size_t>(it - names.begin())]) list->append(name, zip);
    }
    // Lists that started before their tracks were there.
    for (auto* list : lists)
        if (list) list->reloadRows();
    built_ = true;
    spdlog::info("music library: {} categories, {} tracks", names.size(), homeContent_videoName.size());
}

// Rebuilds the results from scratch on each call. An empty query brings the category lists back;
// otherwise the results list takes their place, and noResults shows if nothing matched.
void AudioManager::searchVideoSong() {
    auto* results = searchResults.get();
    if (results) results->clear();
    const std::string query = searchExistingVideoNameInput ? searchExistingVideoNameInput->text : std::string();
    if (auto* none = noResults.get()) none->setActive(false);
    if (query.empty()) {
        if (auto* icon = searchIcon.get()) icon->setActive(true);
        onInputFieldSelectForSearch(true);
        if (auto* grid = GridWithNameElements2.get()) grid->setActive(false);
        return;
    }
    if (auto* icon = searchIcon.get()) icon->setActive(false);
    onInputFieldSelectForSearch(false);
    // There is no results list before setData has made it, or when the scene gives no template for
    // it.
    if (!results) return;
    for (std::size_t i = 0; i < homeContent_videoName.size(); ++i) {
        const std::string& name = homeContent_videoName[i];
        // The query is compared as typed with the title as written, in lower case and in upper
        // case. For "Happy Day", the queries "Happy", "happy" and "HAPPY" all match, each through
        // a different one of the three tests.
        const bool matches = name.find(query) != std::string::npos ||
                             folded(name, false).find(query) != std::string::npos ||
                             folded(name, true).find(query) != std::string::npos;
        if (!matches) continue;
        const std::string shown = withoutBrackets(name);
        const auto& listed = results->homeContent_videoName;
        // Duplicates are judged by the title shown: "[Song]" and "Song" both become "Song", and
        // only the first is listed, with its own package.
        if (std::find(listed.begin(), listed.end(), shown) == listed.end())
            results->append(shown, homeContent_videodataZip[i]);
    }
    if (auto* grid = GridWithNameElements2.get()) {
        grid->setActive(true);
        results->reloadRows();
    }
    if (auto* none = noResults.get()) none->setActive(results->homeContent_videoName.empty());
}

void AudioManager::resetInputSearch() {
    if (auto* field = searchExistingVideoNameInput.get(); field && !field->text.empty()) field->setText("");
}

// True shows the category lists, false the search results; the two areas are never switched on
// together by this method.
void AudioManager::onInputFieldSelectForSearch(bool isSelect) {
    if (auto* area = catScrollParent.get()) area->setActive(isSelect);
    if (auto* list = searchCateHomeContent.get()) list->setActive(!isSelect);
    if (auto* parent = searchCatScrollParent.get()) parent->setActive(!isSelect);
}

// Without a source or clip nothing changes, and a running preview goes on. The event is raised
// before the switch, so its listeners still see the previous track through isPreviewing.
void AudioManager::playPreview(std::shared_ptr<eng::AudioClip> clip, const std::string& zip) {
    auto* source = _audSourceFromList.get();
    if (!source || !clip) return;
    previewStarted.raise();
    if (auto old = source->clip()) old->destroy();
    // A cut belongs to the clip it was taken from, so a new preview drops it.
    cut_.reset();
    source->setClip(std::move(clip));
    source->play();
    previewZip_ = zip;
}

void AudioManager::stopPreview() {
    // Cleared before the source is looked up, so that no track or cut is remembered even when
    // there is no source.
    previewZip_.clear();
    cut_.reset();
    auto* source = _audSourceFromList.get();
    if (!source) return;
    source->stop();
    if (auto old = source->clip()) old->destroy();
    source->setClip(nullptr);
}

bool AudioManager::isPreviewing(const std::string& zip) const {
    auto* source = _audSourceFromList.get();
    // previewZip_ outlives the playback so that a finished preview can still be trimmed; that is
    // why isPlaying is tested as well.
    return !zip.empty() && zip == previewZip_ && source && source->isPlaying();
}

// Makes sure the preview source has something to trim: the clip it already holds, else a copy of
// the editor's music. Returns false if there is neither. It does not start playback.
bool AudioManager::offerEditorMusicForTrim() {
    auto* source = _audSourceFromList.get();
    if (!source) return false;
    if (source->clip()) return true;
    auto* music = editorMusic.get();
    const auto& clip = music ? music->clip() : nullptr;
    if (!clip || clip->samples() == 0) return false;
    // A copy: the preview source destroys what it holds when it lets go.
    std::vector<float> samples(static_cast<std::size_t>(clip->samples() * clip->channels()));
    // samples() counts per channel, so the buffer needs the product: 1000 samples in 2 channels
    // take 2000 floats.
    clip->getData(samples, 0);
    source->setClip(eng::AudioClip::fromSamples(clip->name(), samples, clip->channels(), clip->frequency()));
    // An empty package name marks the clip as the editor's own music; useCut then looks up no
    // package and leaves the track in use alone.
    previewZip_.clear();
    cut_.reset();
    return true;
}

void AudioManager::clipCut(std::shared_ptr<eng::AudioClip> clip, float from, float to) {
    // A cut of a cut is a window of the first window.
    const float offset = cut_ ? cut_->from : 0;
    // from and to are relative to the clip being cut, while the stored window is relative to the
    // whole track. Cutting 10 to 40 s and then 5 to 15 s of that stores 15 to 25 s.
    cut_ = Cut{std::move(clip), previewZip_, offset + from, offset + to};
}

std::optional<AudioManager::Cut> AudioManager::takeCut(const std::string& zip) {
    // A cut of another track is left where it is. An empty zip matches a cut of the editor's own
    // music.
    if (!cut_ || cut_->zip != zip) return std::nullopt;
    // zip may refer to cut_'s own member, as it does when useCut calls, so it must not be read
    // after this move. The reset is needed because a moved-from optional still holds a value.
    auto taken = std::move(cut_);
    cut_.reset();
    previewZip_.clear();
    // The source lets go of the clip without destroying it: the editor plays it now.
    if (auto* source = _audSourceFromList.get(); source && source->clip() == taken->clip) {
        source->stop();
        source->setClip(nullptr);
    }
    return taken;
}

// The package is read and its lyrics checked before the cut is taken, so on failure the cut and
// the preview stay and the user can try again.
void AudioManager::useCut() {
    if (!cut_) return;
    std::string lyricsPath, audioPath;
    if (!cut_->zip.empty()) {
        // A track's window goes with the track's lyrics; a window of the editor's own music keeps
        // the editor's.
        try {
            const auto folder = TrackInstaller::packageFolder(cut_->zip);
            const auto package =
                folder ? MusicPackage::read(*folder, MusicPackage::Keys::fromSettings()) : std::nullopt;
            if (!package) throw std::runtime_error("music package " + cut_->zip + " has no manifest");
            MusicPackage::checkLyrics(package->lyricsPath, Const::lyricsText_json_DecriptPass);
            lyricsPath = package->lyricsPath;
            audioPath = package->audioPath;
        } catch (const std::exception& e) {
            spdlog::error("{}", e.what());
            platform::Toast::show("Something Went Wrong. Please Try Again...");
            return;
        }
    }
    // Always yields a value, as the cut is asked for by its own name. For the editor's own music
    // both paths are passed on empty.
    auto cut = takeCut(cut_->zip);
    useTrack(lyricsPath, audioPath, std::move(cut->clip), cut->from);
    // A window of the editor's own music leaves the track in use as it was.
    if (!cut->zip.empty()) setTrackInUse(cut->zip);
}

// The preview source is on the music sheet: leaving the sheet disables it, which stops it, and
// the clip goes. A preview that played to its end keeps its clip (and its track) for the trimmer.
void AudioManager::update() {
    auto* source = _audSourceFromList.get();
    if (!source) return;
    // stopPreview leaves the source without a clip, so this acts once per departure. It also drops
    // any cut not yet taken; a clip handed over by takeCut is no longer in the source and is not
    // destroyed.
    if (!source->gameObject()->activeInHierarchy() && source->clip()) stopPreview();
}

// Announces the choice through trackChosen. A null window means no trimmed part was chosen;
// windowStart is the window's offset in the whole track, in seconds.
void AudioManager::useTrack(const std::string& lyricsPath, const std::string& audioPath,
                            std::shared_ptr<eng::AudioClip> window, float windowStart) {
    if (window)
        spdlog::info("music library: use {} from {:.2f} s ({:.2f} s) with lyrics {}", audioPath, windowStart,
                     window->length(), lyricsPath);
    else
        spdlog::info("music library: use {} with lyrics {}", audioPath, lyricsPath);
    trackChosen.raise(lyricsPath, audioPath, std::move(window), windowStart);
}

eng::Routine AudioManager::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}
