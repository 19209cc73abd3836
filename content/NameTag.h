#pragma once
// A catalog name's bracketed tag: one short word in square brackets at the start or the end of
// the name ("[New] Party", "Party [Hot]"). The item draws the tag as a badge on its thumbnail and
// labels itself with the rest of the name; the name itself is left as the catalog gives it.

#include <string>
#include <string_view>

struct NameTag {
    std::string tag;    // the word between the brackets; empty when the name carries no tag
    std::string label;  // the name without the tag and the spaces beside it (the name when untagged)

    // A tag is 1 to kMaxTagLength letters or digits. A leading tag is taken before a trailing
    // one; a name that is nothing but a tag keeps its whole name as the label and shows no badge.
    static NameTag of(std::string_view name);
    static constexpr std::size_t kMaxTagLength = 12;
};
