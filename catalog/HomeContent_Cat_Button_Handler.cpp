#include "catalog/HomeContent_Cat_Button_Handler.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "catalog/Home_cat_button.h"
#include "catalog/SeachContentElemetn.h"
#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "engine/Scene.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using nlohmann::json;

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
        .method("setButtons", &HomeContent_Cat_Button_Handler::setButtons)
        .method("searchVideoSong", &HomeContent_Cat_Button_Handler::searchVideoSong)
        .method("resetInputSearch", &HomeContent_Cat_Button_Handler::resetInputSearch)
        .method("onInputFieldSelectForSearch", &HomeContent_Cat_Button_Handler::onInputFieldSelectForSearch)
        .method("rateUs", &HomeContent_Cat_Button_Handler::rateUs)
        .method("shareApp", &HomeContent_Cat_Button_Handler::shareApp);
}

void HomeContent_Cat_Button_Handler::awake() {
    if (!_instance) _instance = eng::Ref<HomeContent_Cat_Button_Handler>(this);
    if (auto* field = searchExistingVideoNameInput.get())
        searchTextChanged_ = field->onValueChanged.addListener([this](const std::string&) { searchVideoSong(); });
}

namespace {
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

void HomeContent_Cat_Button_Handler::setButtons() {
    ++setButtonsCalls_;
    if (auto* loading = loadingScreen.get()) loading->setActive(false);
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
        categories = json::parse(*categoryText).at("HOME_CATEGORY");
    } catch (const json::exception& e) {
        spdlog::warn("home category catalog {} unreadable: {}", categoryFile.string(), e.what());
        return;
    }
    eng::Scene* scene = this->scene();

    // The results list, a copy of its template.
    if (auto* templ = searchCateHomeContent.get(); templ && searchCatScrollParent) {
        eng::GameObject* results = scene->instantiate(*templ, searchCatScrollParent.get());
        results->name = "SearchCategory_ContentScroll";
        searchCateHomeContent = eng::Ref<eng::GameObject>(results);
        if (auto* element = results->getComponent<SeachContentElemetn>()) {
            GridWithNameElements2 = element->GridWithNameElements2;
            if (auto* grid = GridWithNameElements2.get())
                searchResults = eng::Ref<HomeContent_ScrollData>(grid->getComponent<HomeContent_ScrollData>());
        }
    }

    for (auto& record : categories) {
        const std::string name = record.value("name", "");
        if (name != Const::categoryApp) continue;
        if (!catButton || !toggleGroup || !catScrollPrefab || !catScrollParent) break;
        eng::GameObject* button = scene->instantiate(*catButton, toggleGroup->gameObject());
        button->name = name;
        if (auto* label = button->find("Label"))
            if (auto* text = label->getComponent<eng::Text>()) text->text = name;
        button->setActive(true);
        eng::GameObject* list = scene->instantiate(*catScrollPrefab, catScrollParent.get());
        list->name = name + "_ContentScroll";
        list->setActive(true);
        if (auto* cat = button->getComponent<Home_cat_button>()) {
            cat->catImg_path = Const::home_cat_icon_apiLink + record.value("image", "");
            cat->cat_ScrollerObject = eng::Ref<eng::GameObject>(list);
        }
        if (auto* toggle = button->getComponent<eng::Toggle>()) {
            toggle->setIsOnWithoutNotify(true);
            toggle->setGroup(toggleGroup.get());
        }
        homeContentScrollingObject.push_back(eng::Ref<eng::GameObject>(button));
    }

    HomeContent_ScrollData* firstList = nullptr;
    if (!homeContentScrollingObject.empty())
        if (auto* cat = homeContentScrollingObject.front()->getComponent<Home_cat_button>())
            if (auto* list = cat->cat_ScrollerObject.get())
                firstList = list->getComponentInChildren<HomeContent_ScrollData>(true);
    readContentCatalog(firstList);
}

void HomeContent_Cat_Button_Handler::readContentCatalog(HomeContent_ScrollData* firstList) {
    const fs::path contentFile =
        DataFolders::cacheFileFor(DataFolders::kHomeData, Const::home_content_data_json).value_or(std::string());
    const auto text = contentFile.empty() ? std::nullopt : readText(contentFile);
    if (!text) return;
    try {
        const json records =
            json::parse(CryptoHelper::encryptName(*text, Const::homeContent_json_DecriptPass)).at("HOME_CONTENT");
        const auto field = [](const json& r, const char* key) {
            return CryptoHelper::encryptName(r.at(key).get<std::string>(), Const::test_pass);
        };
        for (const auto& r : records) {
            if (field(r, "category") != Const::categoryApp) continue;
            const std::string image = field(r, "image"), name = field(r, "name"), zip = field(r, "audio"),
                              asset = field(r, "android_asset"), crc = field(r, "android_crc");
            homeContent_imgThumbnaiPath.push_back(image);
            homeContent_videoName.push_back(name);
            homeContent_videodataZip.push_back(zip);
            homeContent_VeltoBundle.push_back(asset);
            homeContent_VeltoBundle_CRC.push_back(crc);
            if (firstList) firstList->append(image, name, asset, crc, zip);
        }
    } catch (const std::exception& e) {
        // What was read before the fault stays listed.
        spdlog::warn("home content catalog {} stopped: {}", contentFile.string(), e.what());
    }
}

void HomeContent_Cat_Button_Handler::searchVideoSong() {
    auto* results = searchResults.get();
    if (results) results->clear();
    const std::string query = searchExistingVideoNameInput ? searchExistingVideoNameInput->text : std::string();
    if (query.empty()) {
        if (auto* icon = searchIcon.get()) icon->setActive(true);
        onInputFieldSelectForSearch(true);
        if (auto* grid = GridWithNameElements2.get()) grid->setActive(false);
        return;
    }
    if (auto* icon = searchIcon.get()) icon->setActive(false);
    onInputFieldSelectForSearch(false);
    const auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (std::size_t i = 0; i < homeContent_videoName.size() && results; ++i) {
        const std::string& name = homeContent_videoName[i];
        if (name.find(query) == std::string::npos && lower(name).find(query) == std::string::npos &&
            upper(name).find(query) == std::string::npos)
            continue;
        std::string cleaned;
        for (char c : name)
            if (c != '[' && c != ']') cleaned += c;
        const auto& found = results->homeContent_videoName;
        if (std::find(found.begin(), found.end(), cleaned) != found.end()) continue;
        results->append(homeContent_imgThumbnaiPath[i], cleaned, homeContent_VeltoBundle[i],
                        homeContent_VeltoBundle_CRC[i], homeContent_videodataZip[i]);
    }
    if (auto* grid = GridWithNameElements2.get()) {
        grid->setActive(true);
        if (auto* list = grid->getComponent<eng::RecyclingListView>(); list && results) {
            list->setRowSource(results);
            list->reload(results->rowsNeeded());
        }
    }
}

void HomeContent_Cat_Button_Handler::resetInputSearch() {
    if (auto* field = searchExistingVideoNameInput.get(); field && !field->text.empty()) field->setText("");
}

void HomeContent_Cat_Button_Handler::onInputFieldSelectForSearch(bool isSelect) {
    if (auto* area = catScrollParent.get()) area->setActive(isSelect);
    if (auto* list = searchCateHomeContent.get()) list->setActive(!isSelect);
    if (auto* parent = searchCatScrollParent.get()) parent->setActive(!isSelect);
}

void HomeContent_Cat_Button_Handler::rateUs() { spdlog::info("rate us"); }
void HomeContent_Cat_Button_Handler::shareApp() { spdlog::info("share the app"); }
