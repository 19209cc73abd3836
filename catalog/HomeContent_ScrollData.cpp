/*
 * Keeps one list's template records as parallel lists and draws them two to a row. Clearing moves
 * the strings into spare pools and appending takes them back out, so a refill reuses their
 * buffers. reloadRows() tells the list view how many rows there are, after which bindRow() fills a
 * row view from the entries its number stands for.
 */
#include "catalog/HomeContent_ScrollData.h"

#include "catalog/HomeVideo_Data.h"

// The order ties each list to the spare pool of the same index. append() names the pools by
// number, so a list moved here must move there too.
std::array<std::vector<std::string>*, 6> HomeContent_ScrollData::lists() {
    return {&homeContent_imgThumbnaiPath, &homeContent_videoName,    &homeContent_VeltoBundle,
            &homeContent_VeltoBundle_CRC, &homeContent_videodataZip, &homeContent_videoTitle};
}

void HomeContent_ScrollData::clear() {
    const auto all = lists();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (auto& value : *all[i]) spare_[i].push_back(std::move(value));
        all[i]->clear();
    }
}

void HomeContent_ScrollData::put(std::vector<std::string>& list, std::vector<std::string>& spare,
                                 const std::string& value) {
    if (spare.empty()) {
        list.push_back(value);
        return;
    }
    list.push_back(std::move(spare.back()));
    spare.pop_back();
    // The recycled string still has its old buffer, so this allocates only when the value is
    // longer than that buffer can hold.
    list.back().assign(value);
}

void HomeContent_ScrollData::append(const std::string& image, const std::string& name, const std::string& asset,
                                    const std::string& crc, const std::string& zip, const std::string& title) {
    put(homeContent_imgThumbnaiPath, spare_[0], image);
    put(homeContent_videoName, spare_[1], name);
    put(homeContent_VeltoBundle, spare_[2], asset);
    put(homeContent_VeltoBundle_CRC, spare_[3], crc);
    put(homeContent_videodataZip, spare_[4], zip);
    // Every append adds to all six lists, with the name standing in for an empty title, which
    // keeps them index-aligned.
    put(homeContent_videoTitle, spare_[5], title.empty() ? name : title);
}

void HomeContent_ScrollData::reserve(std::size_t count) {
    for (auto* list : lists()) list->reserve(count);
}

void HomeContent_ScrollData::start() { reloadRows(); }

void HomeContent_ScrollData::reloadRows() {
    if (auto* list = getComponent<eng::RecyclingListView>()) {
        list->rowHeight = kRowHeight;
        list->setRowSource(this);
        // The row count rounds up: 5 entries give (5 + 1) / 2 = 3 rows, the last with a left item
        // only.
        list->reload(rowsNeeded());
    }
}

void HomeContent_ScrollData::bindRow(eng::GameObject& rowView, int row) {
    eng::GameObject* spacer = rowView.find("Spacer");
    const auto show = [&](const char* side, std::size_t entry) {
        eng::GameObject* item = rowView.find(side);
        if (!item) return;
        // With 5 entries, row 2 asks for entries 4 and 5. Entry 5 is past the end, so the right
        // item is hidden and the spacer shown.
        if (entry >= entryCount()) {
            item->setActive(false);
            if (spacer) spacer->setActive(true);
            return;
        }
        // A reused row may still show the spacer from an earlier binding.
        if (spacer && spacer->activeSelf()) spacer->setActive(false);
        item->setActive(true);
        if (auto* data = item->getComponent<HomeVideo_Data>()) {
            data->setData(homeContent_imgThumbnaiPath[entry], homeContent_videoName[entry],
                          homeContent_VeltoBundle[entry], homeContent_videodataZip[entry],
                          homeContent_VeltoBundle_CRC[entry]);
            // Lists filled by hand may leave the titles out: the name stands for the title.
            if (entry < homeContent_videoTitle.size()) data->showTitle(homeContent_videoTitle[entry]);
        }
    };
    const auto left = static_cast<std::size_t>(row) * 2;
    // Left must come before right: in the other order, a present left entry would switch off the
    // spacer that a missing right entry had just switched on.
    show("LeftItem", left);
    show("RightItem", left + 1);
}
