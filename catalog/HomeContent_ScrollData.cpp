#include "catalog/HomeContent_ScrollData.h"

#include "catalog/HomeVideo_Data.h"

void HomeContent_ScrollData::clear() {
    for (auto* list : {&homeContent_imgThumbnaiPath, &homeContent_videoName, &homeContent_VeltoBundle,
                       &homeContent_VeltoBundle_CRC, &homeContent_videodataZip})
        list->clear();
}

void HomeContent_ScrollData::append(const std::string& image, const std::string& name, const std::string& asset,
                                    const std::string& crc, const std::string& zip) {
    homeContent_imgThumbnaiPath.push_back(image);
    homeContent_videoName.push_back(name);
    homeContent_VeltoBundle.push_back(asset);
    homeContent_VeltoBundle_CRC.push_back(crc);
    homeContent_videodataZip.push_back(zip);
}

void HomeContent_ScrollData::reserve(std::size_t count) {
    for (auto* list : {&homeContent_imgThumbnaiPath, &homeContent_videoName, &homeContent_VeltoBundle,
                       &homeContent_VeltoBundle_CRC, &homeContent_videodataZip})
        list->reserve(count);
}

void HomeContent_ScrollData::start() { reloadRows(); }

void HomeContent_ScrollData::reloadRows() {
    if (auto* list = getComponent<eng::RecyclingListView>()) {
        list->rowHeight = kRowHeight;
        list->setRowSource(this);
        list->reload(rowsNeeded());
    }
}

void HomeContent_ScrollData::bindRow(eng::GameObject& rowView, int row) {
    eng::GameObject* spacer = rowView.find("Spacer");
    const auto show = [&](const char* side, std::size_t entry) {
        eng::GameObject* item = rowView.find(side);
        if (!item) return;
        if (entry >= entryCount()) {
            item->setActive(false);
            if (spacer) spacer->setActive(true);
            return;
        }
        if (spacer && spacer->activeSelf()) spacer->setActive(false);
        item->setActive(true);
        if (auto* data = item->getComponent<HomeVideo_Data>())
            data->setData(homeContent_imgThumbnaiPath[entry], homeContent_videoName[entry],
                          homeContent_VeltoBundle[entry], homeContent_videodataZip[entry],
                          homeContent_VeltoBundle_CRC[entry]);
    };
    const auto left = static_cast<std::size_t>(row) * 2;
    show("LeftItem", left);
    show("RightItem", left + 1);
}
