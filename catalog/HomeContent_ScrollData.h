#pragma once
// The data of one template list (a category list or the search results): five index-aligned
// lists, the names as the catalog gives them beside them (what the items draw: the search results
// list their names without brackets), and the row source of the list view on the same object: row k shows entries 2k
// (left) and 2k + 1 (right), with a spacer in place of a missing right entry.

#include <array>
#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "engine/ui/RecyclingListView.h"

class HomeContent_ScrollData : public eng::Component, public eng::RowSource {
    GLIMMORA_COMPONENT(HomeContent_ScrollData)
public:
    static constexpr float kRowHeight = 373;

    std::vector<std::string> homeContent_imgThumbnaiPath, homeContent_videoName, homeContent_VeltoBundle,
        homeContent_VeltoBundle_CRC, homeContent_videodataZip;
    // The catalog's own name of each entry, from which its item draws its label and tag badge.
    std::vector<std::string> homeContent_videoTitle;

    std::size_t entryCount() const { return homeContent_videoName.size(); }
    int rowsNeeded() const { return static_cast<int>((entryCount() + 1) / 2); }
    void clear();
    // Room for this many entries in each list.
    void reserve(std::size_t count);
    // Has the list view on this object show the current entries.
    void reloadRows();
    // Appends one template's values; its title is its name unless given.
    void append(const std::string& image, const std::string& name, const std::string& asset, const std::string& crc,
                const std::string& zip, const std::string& title = {});

    void start() override;
    void bindRow(eng::GameObject& rowView, int row) override;
    static void reflect(eng::TypeBuilder<HomeContent_ScrollData>&) {}

private:
    // The six lists, each with the strings of its cleared entries (buffers kept): the search
    // results are refilled on every keystroke, and copying into these allocates nothing.
    std::array<std::vector<std::string>*, 6> lists();
    std::array<std::vector<std::string>, 6> spare_;
    static void put(std::vector<std::string>& list, std::vector<std::string>& spare, const std::string& value);
};
