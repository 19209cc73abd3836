/*
 * Holds one list's titles and package names in parallel arrays and supplies them to the list view
 * row by row. clear and append touch only the arrays, so the view needs a reloadRows call
 * afterwards.
 */
#include "music/AudioContent_ScrollData.h"

#include "engine/ui/Toggle.h"
#include "music/Audio_Data.h"

void AudioContent_ScrollData::clear() {
    homeContent_videoName.clear();
    homeContent_videodataZip.clear();
}

void AudioContent_ScrollData::append(const std::string& name, const std::string& zip) {
    homeContent_videoName.push_back(name);
    homeContent_videodataZip.push_back(zip);
}

void AudioContent_ScrollData::reloadRows() {
    if (auto* list = getComponent<eng::RecyclingListView>()) {
        list->setRowSource(this);
        list->reload(rowsNeeded());
    }
}

void AudioContent_ScrollData::bindRow(eng::GameObject& rowView, int row) {
    auto* item = rowView.getComponent<Audio_Data>();
    if (!item) return;
    // A row view joins the toggle group the first time it is bound; later binds to other rows only
    // replace its data.
    if (!item->toggleGroup1) {
        item->toggleGroup1 = eng::Ref<eng::ToggleGroup>(getComponent<eng::ToggleGroup>());
        if (auto* toggle = item->toggleBtn.get()) toggle->setGroup(item->toggleGroup1.get());
    }
    const auto index = static_cast<std::size_t>(row);
    item->setData(homeContent_videoName.at(index), homeContent_videodataZip.at(index));
}
