#pragma once
// The home catalog: builds the category buttons and the template lists from the cached home
// catalogs, and filters the templates by the search text.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/HomeContentCatalog.h"
#include "catalog/HomeContent_ScrollData.h"
#include "engine/BackgroundTask.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Toggle.h"

class HomeContent_Cat_Button_Handler : public eng::Component {
    GLIMMORA_COMPONENT(HomeContent_Cat_Button_Handler)
public:
    static inline eng::Ref<HomeContent_Cat_Button_Handler> _instance;

    eng::Ref<eng::GameObject> loadingScreen, catButton, catScrollParent, catScrollPrefab, searchCatScrollParent,
        searchCateHomeContent, searchIcon, GridWithNameElements2;
    eng::Ref<eng::ToggleGroup> toggleGroup;
    eng::Ref<eng::InputField> searchExistingVideoNameInput;
    // The search's "nothing found" state and the control that clears the search text.
    eng::Ref<eng::GameObject> noResults, clearSearchButton;

    std::vector<eng::Ref<eng::GameObject>> homeContentScrollingObject;
    // The listed templates, deciphered, index-aligned.
    std::vector<std::string> homeContent_imgThumbnaiPath, homeContent_videoName, homeContent_videodataZip,
        homeContent_VeltoBundle, homeContent_VeltoBundle_CRC;
    // The search results: the lists of the results list's data.
    eng::Ref<HomeContent_ScrollData> searchResults;

    void setButtons();
    void searchVideoSong();
    void resetInputSearch();
    void onInputFieldSelectForSearch(bool isSelect);
    void rateUs();
    void shareApp();
    int setButtonsCalls() const { return setButtonsCalls_; }
    // Home content catalogs still being read on a worker (a big catalog is listed when read).
    int contentReadsInFlight() const { return static_cast<int>(pendingReads_.size()); }

    void awake() override;
    void update() override;
    static void reflect(eng::TypeBuilder<HomeContent_Cat_Button_Handler>& t);

    // A home content catalog up to this size is read and listed at once; a bigger one would hold
    // up its frame and is read on a worker thread, then listed in one later frame.
    static constexpr std::size_t kInlineContentBytes = 256 * 1024;

private:
    void readContentCatalog(HomeContent_ScrollData* firstList);
    void listContent(HomeContentCatalog& read, HomeContent_ScrollData* firstList);
    // Gives each listed name the number of its search name (the name without brackets), so that a
    // search keeps the first template of each name by a look-up in a table of flags.
    void numberSearchNames();
    std::vector<std::uint32_t> searchNameOf_;
    std::unordered_map<std::string, std::uint32_t> searchNameNumbers_;
    std::vector<bool> searchNameListed_;
    int setButtonsCalls_ = 0;
    // Big catalogs being read on a worker, listed in the order they were asked for.
    struct PendingRead {
        std::shared_ptr<eng::BackgroundTask<HomeContentCatalog>> task;
        eng::Ref<HomeContent_ScrollData> firstList;
    };
    std::vector<PendingRead> pendingReads_;
    eng::Subscription searchTextChanged_;
};
