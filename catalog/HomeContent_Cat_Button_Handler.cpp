/*
 * Builds the home screen's category button and template list from cached catalog files, and
 * filters the same templates by name as the user types. setButtons reads the plain category
 * catalog and creates the objects, then hands the first list to readContentCatalog, which
 * deciphers the content catalog at once or on a background task that update collects. Both ways
 * end in listContent, which fills the visible list and a set of parallel vectors, where one index
 * means one template. searchVideoSong reads only those vectors, so templates become searchable
 * once listContent has run.
 */
#include "catalog/HomeContent_Cat_Button_Handler.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "catalog/HomeContentCatalog.h"
#include "catalog/Home_cat_button.h"
#include "catalog/SeachContentElemetn.h"
#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "engine/JsonReader.h"
#include "engine/Scene.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Publishes members under string names that do not follow a rename of the C++ member. The parallel
// vectors, the pending reads and the search numbering are not registered here; they are filled at
// run time.
void HomeContent_Cat_Button_Handler::reflect(eng::TypeBuilder<HomeContent_Cat_Button_Handler>& t) {
    t.field("loadingScreen", &HomeContent_Cat_Button_Handler::loadingScreen)
        .field("toggleGroup", &HomeContent_Cat_Button_Handler::toggleGroup)
        .field("catButton", &HomeContent_Cat_Button_Handler::catButton)
        .field("catScrollParent", &HomeContent_Cat_Button_Handler::catScrollParent)
        .field("catScrollPrefab", &HomeContent_Cat_Button_Handler::catScrollPrefab)
        .field("searchCatScrollParent", &HomeContent_Cat_Button_Handler::searchCatScrollParent)
        .field("searchCateHomeContent", &HomeContent_Cat_Button_Handler::searchCateHomeContent)
        .field("searchExistingVideoNameInput", &HomeContent_Cat_Button_Handler::searchExistingVideoNameInput)
        .field("searchIcon", &HomeContent_Cat_Button_Handler::searchIcon)
        .field("noResults", &HomeContent_Cat_Button_Handler::noResults)
        .field("clearSearchButton", &HomeContent_Cat_Button_Handler::clearSearchButton)
        .method("setButtons", &HomeContent_Cat_Button_Handler::setButtons)
        .method("searchVideoSong", &HomeContent_Cat_Button_Handler::searchVideoSong)
        .method("resetInputSearch", &HomeContent_Cat_Button_Handler::resetInputSearch)
        .method("onInputFieldSelectForSearch", &HomeContent_Cat_Button_Handler::onInputFieldSelectForSearch)
        .method("rateUs", &HomeContent_Cat_Button_Handler::rateUs)
        .method("shareApp", &HomeContent_Cat_Button_Handler::shareApp);
}

void HomeContent_Cat_Button_Handler::awake() {
    // The first handler to wake keeps the instance; a later one does not replace it while it is
    // set.
    if (!_instance) _instance = eng::Ref<HomeContent_Cat_Button_Handler>(this);
    if (auto* field = searchExistingVideoNameInput.get())
        searchTextChanged_ = field->onValueChanged.addListener([this](const std::string&) { searchVideoSong(); });
}

namespace {

// Returns the whole file or nothing. An empty file gives an empty string, which callers can tell
// apart from a file that could not be read.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that shrank after its size was taken gives nothing, rather than text padded with zero
    // bytes.
    if (static_cast<std::size_t>(in.gcount()) != text.size()) return std::nullopt;
    return text;
}

// A text value of a category record: missing is empty, any other kind is unreadable.
std::optional<std::string> textValue(const json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return std::string();
    // A JSON null is another kind too: {"image": null} makes the record unreadable, while a record
    // without "image" yields an empty text.
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// ASCII only: deciphered catalog text is ASCII ('?' stands for anything else).
void toLowerInto(const std::string& from, std::string& to) {
    // Writing into the caller's string lets a search reuse one buffer for thousands of names
    // instead of allocating for each.
    to.assign(from);
    for (char& c : to)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}
void toUpperInto(const std::string& from, std::string& to) {
    to.assign(from);
    for (char& c : to)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// A name as the search results show it.
void withoutBracketsInto(const std::string& name, std::string& cleaned) {
    // Every bracket goes, paired or not, and the text between stays: "[Happy] Day" becomes "Happy
    // Day".
    cleaned.clear();
    for (char c : name)
        if (c != '[' && c != ']') cleaned += c;
}
std::string withoutBrackets(const std::string& name) {
    std::string cleaned;
    withoutBracketsInto(name, cleaned);
    return cleaned;
}

}  // namespace

void HomeContent_Cat_Button_Handler::setButtons() {
    ++setButtonsCalls_;
    // Hidden before the early returns below, so a missing or unreadable catalog does not leave the
    // loading screen up.
    if (auto* loading = loadingScreen.get()) loading->setActive(false);
    // No cache path becomes an empty path, which is then handled like a file that cannot be read:
    // toast, connection dialog, and nothing built.
    const fs::path categoryFile =
        DataFolders::cacheFileFor(DataFolders::kTestData, Const::home_cat_icon_json).value_or(std::string());
    const auto categoryText = categoryFile.empty() ? std::nullopt : readText(categoryFile);
    if (!categoryText) {
        spdlog::warn("home category catalog {} missing", categoryFile.string());
        platform::Toast::show("Something Went Wrong. Please Try Again...");
        ConnectivityTest::openNoConnectionDialog();
        return;
    }
    json categories;
    try {
        json doc = eng::parseJsonLimited(*categoryText);
        // at() throws when the key is absent or the document is not an object, so those cases, a
        // syntax error and a value that is no list all end in the catch below. Unlike a missing
        // file, they are only logged.
        categories = std::move(doc.at("HOME_CATEGORY"));
        if (!categories.is_array()) throw std::runtime_error("HOME_CATEGORY is not a list");
    } catch (const std::exception& e) {
        spdlog::warn("home category catalog {} unreadable: {}", categoryFile.string(), e.what());
        return;
    }
    eng::Scene* scene = this->scene();

    // The results list, a copy of its template.
    if (auto* templ = searchCateHomeContent.get(); templ && searchCatScrollParent) {
        eng::GameObject* results = scene->instantiate(*templ, searchCatScrollParent.get());
        results->name = "SearchCategory_ContentScroll";
        // From here on the field means the copy, not the template, so onInputFieldSelectForSearch
        // shows and hides the list that really holds the results.
        searchCateHomeContent = eng::Ref<eng::GameObject>(results);
        if (auto* element = results->getComponent<SeachContentElemetn>()) {
            GridWithNameElements2 = element->GridWithNameElements2;
            if (auto* grid = GridWithNameElements2.get())
                searchResults = eng::Ref<HomeContent_ScrollData>(grid->getComponent<HomeContent_ScrollData>());
        }
    }

    for (std::size_t index = 0; index < categories.size(); ++index) {
        const json& record = categories[index];
        // Both texts are checked before the category is compared, so an unreadable record is
        // reported even if it belongs to another category.
        const auto name = record.is_object() ? textValue(record, "name") : std::nullopt;
        const auto image = record.is_object() ? textValue(record, "image") : std::nullopt;
        if (!name || !image) {
            // One unreadable record is left out; the others are still built.
            spdlog::warn(
                "home category catalog {}: record {} skipped: not an object with text \"name\" and "
                "\"image\"",
                categoryFile.string(), index);
            continue;
        }
        // Only the app's own category gets a button and a list; the loop goes on after a match, so
        // a second record of that name gets its own pair.
        if (*name != Const::categoryApp) continue;
        // Without these pieces no button can be built, but the content catalog is still read below
        // and its templates can still be searched.
        if (!catButton || !toggleGroup || !catScrollPrefab || !catScrollParent) break;
        eng::GameObject* button = scene->instantiate(*catButton, toggleGroup->gameObject());
        button->name = *name;
        if (auto* label = button->find("Label"))
            if (auto* text = label->getComponent<eng::Text>()) text->text = *name;
        button->setActive(true);
        eng::GameObject* list = scene->instantiate(*catScrollPrefab, catScrollParent.get());
        list->name = *name + "_ContentScroll";
        list->setActive(true);
        if (auto* cat = button->getComponent<Home_cat_button>()) {
            cat->catImg_path = Const::home_cat_icon_apiLink + *image;
            // This link is how the code after the loop gets from the first button to the list that
            // receives the templates.
            cat->cat_ScrollerObject = eng::Ref<eng::GameObject>(list);
        }
        if (auto* toggle = button->getComponent<eng::Toggle>()) {
            toggle->setIsOnWithoutNotify(true);
            toggle->setGroup(toggleGroup.get());
        }
        homeContentScrollingObject.push_back(eng::Ref<eng::GameObject>(button));
    }

    // Stays null when no button was built or the button has no list. listContent accepts that and
    // fills only the search vectors.
    HomeContent_ScrollData* firstList = nullptr;
    if (!homeContentScrollingObject.empty())
        if (auto* cat = homeContentScrollingObject.front()->getComponent<Home_cat_button>())
            if (auto* list = cat->cat_ScrollerObject.get())
                firstList = list->getComponentInChildren<HomeContent_ScrollData>(true);
    readContentCatalog(firstList);
}

// Chooses where the catalog is deciphered by its size. A missing file is passed over silently,
// leaving the lists as they were.
void HomeContent_Cat_Button_Handler::readContentCatalog(HomeContent_ScrollData* firstList) {
    const fs::path contentFile =
        DataFolders::cacheFileFor(DataFolders::kHomeData, Const::home_content_data_json).value_or(std::string());
    auto text = contentFile.empty() ? std::nullopt : readText(contentFile);
    if (!text) return;
    // A text of exactly kInlineContentBytes is still read here. The entries are then in firstList
    // before setButtons returns, so no reloadRows is needed as it is in update.
    if (text->size() <= kInlineContentBytes) {
        HomeContentCatalog read =
            HomeContentCatalog::read(*text, Const::homeContent_json_DecriptPass, Const::test_pass, Const::categoryApp);
        listContent(read, firstList);
        return;
    }
    // The worker gets its own copies of the settings it needs.
    auto task = eng::BackgroundTask<HomeContentCatalog>::run(
        [text = std::move(*text), catalogPass = Const::homeContent_json_DecriptPass, fieldPass = Const::test_pass,
         category = Const::categoryApp] { return HomeContentCatalog::read(text, catalogPass, fieldPass, category); });
    // The list is kept as a reference and asked for again when the task is done, since it may be
    // gone by then.
    pendingReads_.push_back({std::move(task), eng::Ref<HomeContent_ScrollData>(firstList)});
}

// Polled each frame rather than awaited in a routine: a routine would end for good if the home
// screen were hidden meanwhile, while this picks the catalog up whenever the screen is back.
void HomeContent_Cat_Button_Handler::update() {
    // Only the oldest read is looked at, so catalogs are listed in the order they were started: if
    // the second finishes first, it waits for the first.
    while (!pendingReads_.empty() && pendingReads_.front().task->isDone()) {
        // Taken out of the queue before it is used; the local keeps the task alive while
        // listContent moves the strings out of its result.
        const PendingRead read = std::move(pendingReads_.front());
        pendingReads_.erase(pendingReads_.begin());
        listContent(read.task->get(), read.firstList.get());
        // The category list loaded its rows when it started, before these entries were there.
        if (auto* list = read.firstList.get()) list->reloadRows();
        // A search typed meanwhile ran on part of the catalog.
        if (auto* field = searchExistingVideoNameInput.get(); field && !field->text.empty()) searchVideoSong();
    }
}

// Appends one catalog to the visible list and the five vectors. Each entry must go into all five,
// as searchVideoSong reads them with one index. The strings of read are moved away, so the caller
// must not use its entries afterwards.
void HomeContent_Cat_Button_Handler::listContent(HomeContentCatalog& read, HomeContent_ScrollData* firstList) {
    const std::size_t total = homeContent_videoName.size() + read.entries.size();
    for (auto* list : {&homeContent_imgThumbnaiPath, &homeContent_videoName, &homeContent_videodataZip,
                       &homeContent_VeltoBundle, &homeContent_VeltoBundle_CRC})
        list->reserve(total);
    if (firstList) firstList->reserve(firstList->entryCount() + read.entries.size());
    for (auto& e : read.entries) {
        // Must come before the moves below, which leave the entry's strings unspecified. Note the
        // order: the archive name comes last here but third among the vectors.
        if (firstList) firstList->append(e.image, e.name, e.asset, e.crc, e.zip);
        homeContent_imgThumbnaiPath.push_back(std::move(e.image));
        homeContent_videoName.push_back(std::move(e.name));
        homeContent_videodataZip.push_back(std::move(e.zip));
        homeContent_VeltoBundle.push_back(std::move(e.asset));
        homeContent_VeltoBundle_CRC.push_back(std::move(e.crc));
    }
    // Numbering the new names now spares the next search that work.
    numberSearchNames();
    // What was read before the fault stays listed.
    if (!read.error.empty())
        spdlog::warn("home content catalog {} stopped: {}",
                     DataFolders::cacheFileFor(DataFolders::kHomeData, Const::home_content_data_json).value_or(""),
                     read.error);
}

// Rebuilds the results from scratch for the current text. The query itself is not folded; it is
// looked for in the name as written, in lower case and in upper case. For "Birthday", the queries
// "Birth", "birth" and "BIRTH" match, but "bIRTH" does not.
void HomeContent_Cat_Button_Handler::searchVideoSong() {
    auto* results = searchResults.get();
    if (results) results->clear();
    const std::string query = searchExistingVideoNameInput ? searchExistingVideoNameInput->text : std::string();
    if (auto* clear = clearSearchButton.get()) clear->setActive(!query.empty());
    if (auto* none = noResults.get()) none->setActive(false);
    // An empty query would match every name, so it ends the search instead: the category list
    // returns and the already cleared results are hidden.
    if (query.empty()) {
        if (auto* icon = searchIcon.get()) icon->setActive(true);
        onInputFieldSelectForSearch(true);
        if (auto* grid = GridWithNameElements2.get()) grid->setActive(false);
        return;
    }
    if (auto* icon = searchIcon.get()) icon->setActive(false);
    onInputFieldSelectForSearch(false);
    if (results) {
        numberSearchNames();
        // One flag per distinct name, all reset, so nothing listed by an earlier search is held
        // back now.
        searchNameListed_.assign(searchNameNumbers_.size(), false);
        std::string lower, upper, shown;
        for (std::size_t i = 0; i < homeContent_videoName.size(); ++i) {
            const std::string& name = homeContent_videoName[i];
            bool matches = name.find(query) != std::string::npos;
            if (!matches) {
                toLowerInto(name, lower);
                matches = lower.find(query) != std::string::npos;
            }
            if (!matches) {
                toUpperInto(name, upper);
                matches = upper.find(query) != std::string::npos;
            }
            // Names that differ only in brackets share a number, so only the first one that
            // matches is listed. The flag is set on a match alone; an earlier twin that does not
            // match hides nothing.
            if (!matches || searchNameListed_[searchNameOf_[i]]) continue;
            searchNameListed_[searchNameOf_[i]] = true;
            withoutBracketsInto(name, shown);
            // The cleaned name is for show; the name as it stands in the catalog goes along as the
            // last argument.
            results->append(homeContent_imgThumbnaiPath[i], shown, homeContent_VeltoBundle[i],
                            homeContent_VeltoBundle_CRC[i], homeContent_videodataZip[i], name);
        }
    }
    // A missing results object also counts as no results.
    if (auto* none = noResults.get()) none->setActive(!results || results->entryCount() == 0);
    if (auto* grid = GridWithNameElements2.get()) {
        grid->setActive(true);
        if (auto* list = grid->getComponent<eng::RecyclingListView>(); list && results) {
            list->setRowSource(results);
            // The row count is taken after all appends, so it covers the results just found.
            list->reload(results->rowsNeeded());
        }
    }
}

// Gives each template the number of its bracketless name, continuing where the last call stopped,
// so repeated calls cost nothing when no names were added. "Party", "[Party]", "Rain" give 0, 0,
// 1. Numbers run without gaps from 0, which lets searchVideoSong use them as indexes into its
// flags.
void HomeContent_Cat_Button_Handler::numberSearchNames() {
    for (std::size_t i = searchNameOf_.size(); i < homeContent_videoName.size(); ++i) {
        // Taken before the insertion, so a new name gets the next free number; for a known name
        // try_emplace ignores it and returns the old one.
        const auto number = static_cast<std::uint32_t>(searchNameNumbers_.size());
        searchNameOf_.push_back(
            searchNameNumbers_.try_emplace(withoutBrackets(homeContent_videoName[i]), number).first->second);
    }
}

void HomeContent_Cat_Button_Handler::resetInputSearch() {
    // Touches only the field; clearing the results is the job of searchVideoSong, which awake
    // attached to the field's onValueChanged.
    if (auto* field = searchExistingVideoNameInput.get(); field && !field->text.empty()) field->setText("");
}

// True shows the category lists and false the search results. The two areas are switched together
// so that they never both stay on.
void HomeContent_Cat_Button_Handler::onInputFieldSelectForSearch(bool isSelect) {
    if (auto* area = catScrollParent.get()) area->setActive(isSelect);
    if (auto* list = searchCateHomeContent.get()) list->setActive(!isSelect);
    if (auto* parent = searchCatScrollParent.get()) parent->setActive(!isSelect);
}

void HomeContent_Cat_Button_Handler::rateUs() { spdlog::info("rate us"); }
void HomeContent_Cat_Button_Handler::shareApp() { spdlog::info("share the app"); }
