#pragma once
// The place of a value inside a JSON document ("/objects/0/children/3"), kept as one step per
// level while a walk descends and written out only when something there is reported. A walk
// that copied the path into a new string at every level would need memory growing with the
// square of the depth; this keeps one entry per level and no text.

#include <cstddef>
#include <string>
#include <vector>

namespace eng {

class JsonPlace {
public:
    // The steps pushed and popped around the descent into a member or an element.
    void enterKey(const std::string& key) { steps_.push_back({&key, 0}); }
    void enterIndex(std::size_t index) { steps_.push_back({nullptr, index}); }
    void leave() { steps_.pop_back(); }
    std::size_t depth() const { return steps_.size(); }

    // "/a/0/b" (keys as written, "/" for the document itself).
    std::string text() const {
        if (steps_.empty()) return "/";
        std::string out;
        for (const Step& s : steps_) out += "/" + (s.key ? *s.key : std::to_string(s.index));
        return out;
    }

private:
    struct Step {
        const std::string* key;  // the member's key (it lives in the document), or null for an element
        std::size_t index;
    };
    std::vector<Step> steps_;
};

}  // namespace eng
