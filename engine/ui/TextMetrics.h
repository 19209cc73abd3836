#pragma once
// How large a piece of a label's text is drawn, for controls that place things beside text (the
// input field's caret). The UI does not lay out text itself: the UI system installs the
// renderer's fonts here. Without one installed everything measures 0.

#include <functional>
#include <string_view>

#include "engine/EngineContext.h"
#include "engine/ui/Text.h"

namespace eng {

struct TextExtent {
    float width = 0;   // the advance of the text, in the label's units
    float height = 0;  // one line from the font's ascender to its descender
};

class TextMetrics {
public:
    using Measure = std::function<TextExtent(const Text& label, std::string_view utf8)>;

    static void install(Measure m) { state().measure = std::move(m); }
    static TextExtent measure(const Text& label, std::string_view utf8) {
        const Measure& m = state().measure;
        return m ? m(label, utf8) : TextExtent{};
    }

private:
    struct State {
        Measure measure;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
