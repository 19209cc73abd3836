#pragma once
// The data of one music track list (a category's list or the search results): titles and
// package file names, index-aligned, and the row source of the list view on the same object:
// row k shows track k in the row view's track item (Audio_Data). The toggle group on the same
// object holds the items' preview toggles, so at most one of them shows as playing.

#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "engine/ui/RecyclingListView.h"

class AudioContent_ScrollData : public eng::Component, public eng::RowSource {
    GLIMMORA_COMPONENT(AudioContent_ScrollData)
public:
    std::vector<std::string> homeContent_videoName, homeContent_videodataZip;

    int rowsNeeded() const { return static_cast<int>(homeContent_videoName.size()); }
    void clear();
    void append(const std::string& name, const std::string& zip);
    // Has the list view on this object show the current entries.
    void reloadRows();

    void start() override { reloadRows(); }
    void bindRow(eng::GameObject& rowView, int row) override;
    static void reflect(eng::TypeBuilder<AudioContent_ScrollData>&) {}
};
