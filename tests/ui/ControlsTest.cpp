// The controls driven by pointer and keyboard as a person would: toggle groups, sliders, the
// range slider's parts, event triggers beside controls and inside scroll views, colour tints,
// input-field events and caret, scroll-view inertia and bounds, list recycling.

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/Time.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RangeSlider.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/Toggle.h"
#include "ui/UiTestSupport.h"

using namespace uitest;
using eng::Vec2;

namespace {

// ---------------------------------------------------------------------------- toggles

// Three 200-wide toggles side by side at y 640 (centres x 160, 360, 560).
std::string toggleScene(bool allowSwitchOff, std::string on) {
    // Index i of `on` decides whether toggle i starts on, so the string needs at least three
    // characters: "011" starts T1 and T2 on. Each rectangle is 180 wide on a step of 200, which
    // leaves a gap of 20 between neighbours.
    std::string children;
    for (int i = 0; i < 3; ++i) {
        if (i) children += ",";
        children += R"({"name": "T)" + std::to_string(i) + R"(", "components": [{"type": "RectTransform",
            "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "anchoredPosition": [)" +
                    std::to_string(160 + 200 * i) +
                    R"(, 0], "sizeDelta": [180, 100]}, {"type": "Image"}, {"type": "Toggle", "isOn": )" +
                    (on[static_cast<std::size_t>(i)] == '1' ? "true" : "false") + R"(, "group": {"ref": "Canvas"}}]})";
    }
    // The ToggleGroup component sits on the Canvas object itself, which is why every toggle names
    // "Canvas" as its group.
    return R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "ToggleGroup", "allowSwitchOff": )" +
           std::string(allowSwitchOff ? "true" : "false") + R"(}], "children": [)" + children + "]}]}";
}

// Writes the toggles in the same form that toggleScene takes, one '1' or '0' per toggle from left
// to right, so a start state and an expected state can be read side by side.
std::string states(UiScene& ui) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += ui.get<eng::Toggle>("Canvas/T" + std::to_string(i)).isOn ? '1' : '0';
    return s;
}

TEST(ToggleGroup, GroupRules) {
    // `taps` holds toggle indices in the order they are tapped. An empty list checks what the
    // group makes of the loaded state alone.
    struct Case {
        const char* what;
        bool allowSwitchOff;
        const char* start;
        std::vector<int> taps;
        const char* expected;
    };
    // In the last case the choice goes 100, 010, 001 and back to 100, so the end state equals the
    // start only if each of the three taps moved it.
    const std::vector<Case> cases{
        {"several on at start: the last one switched on wins", false, "011", {}, "001"},
        {"none on without switch-off: the first goes on", false, "000", {}, "100"},
        {"none on with switch-off stays none", true, "000", {}, "000"},
        {"tapping another moves the choice", false, "100", {2}, "001"},
        {"tapping the one that is on keeps it on", false, "010", {1}, "010"},
        {"with switch-off the tap turns it off", true, "010", {1}, "000"},
        {"taps in a row", false, "100", {1, 2, 0}, "100"},
    };
    // Each case loads its own scene, so no toggle state carries over from one case to the next.
    for (const auto& c : cases) {
        UiScene ui;
        ui.load(toggleScene(c.allowSwitchOff, c.start));
        ui.frames(2);
        auto in = ui.input();
        for (int t : c.taps) in.tap("Canvas/T" + std::to_string(t));
        ui.settle();
        EXPECT_EQ(states(ui), c.expected) << c.what;
    }
}

TEST(ToggleGroup, ChangeEventsReportEachToggleThatChanged) {
    UiScene ui;
    ui.load(toggleScene(false, "100"));
    ui.frames(2);
    std::vector<std::string> events;
    // Declared after `events`, so the subscriptions are destroyed before the vector that their
    // listeners write to by reference.
    std::vector<eng::Subscription> listening;
    for (int i = 0; i < 3; ++i) {
        auto& toggle = ui.get<eng::Toggle>("Canvas/T" + std::to_string(i));
        // The listener takes `i` by value because it runs long after this turn of the loop, while
        // `events` is taken by reference so that all three toggles write into one ordered list.
        listening.push_back(toggle.onValueChanged.addListener(
            [&events, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); }));
    }
    auto in = ui.input();
    in.tap("Canvas/T2");
    in.tap("Canvas/T2");  // already on: refused, nothing reported
    ui.settle();
    // The order matters as well as the content: the toggle that loses the choice reports before
    // the one that gains it. The second tap on T2 adds no entry.
    EXPECT_EQ(events, (std::vector<std::string>{"0-", "2+"}));
}

// ---------------------------------------------------------------------------- sliders

// A 600-wide slider area from x 60 to 660 at y 640.
std::string sliderScene(const std::string& control) {
    // `control` is the JSON of one component, spliced in behind the Image. The children serve both
    // kinds of slider: the plain one uses Low as its only handle and leaves High alone, the range
    // slider uses both.
    return canvasWith(R"([{"name": "S", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "sizeDelta": [600, 60]}, {"type": "Image"}, )" +
                      control + R"(],
        "children": [{"name": "Area", "components": [{"type": "RectTransform"}], "children": [
            {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "raycastTarget": false}]},
            {"name": "Low", "components": [{"type": "RectTransform", "sizeDelta": [40, 0]}, {"type": "Image"}]},
            {"name": "High", "components": [{"type": "RectTransform", "sizeDelta": [40, 0]}, {"type": "Image"}]}]}]}])");
}

// The tap at x 210 lies (210 - 60) / 600 = 0.25 along the area, which is 15 on the range 0..60.
// The fill shows the same fraction through its right anchor. The drag ends at x 900, beyond the
// area's end at 660, so the value stops at 60.
TEST(Slider, PressAndDragSetTheValueAndItsFill) {
    UiScene ui;
    ui.load(sliderScene(R"({"type": "Slider", "minValue": 0, "maxValue": 60, "fillRect": {"ref": "Canvas/S/Area/Fill"},
        "handleRect": {"ref": "Canvas/S/Area/Low"}})"));
    ui.frames(1);
    std::vector<float> reported;
    auto& slider = ui.get<eng::Slider>("Canvas/S");
    const auto listening = slider.onValueChanged.addListener([&](float v) { reported.push_back(v); });
    auto in = ui.input();
    in.tap(Vec2{210, 640});  // a quarter along
    ui.settle();
    EXPECT_NEAR(slider.value, 15, 0.01);
    EXPECT_NEAR(ui.get<eng::RectTransform>("Canvas/S/Area/Fill").anchorMax.x, 0.25, 1e-4);
    in.drag({210, 640}, {900, 640});  // past the end: clamped
    ui.settle();
    EXPECT_EQ(slider.value, 60);
    // The first report must come from the tap and the last from the end of the drag. How many
    // reports lie between them is left open, since that depends on the steps the drag is split
    // into.
    EXPECT_EQ(reported.front(), 15);
    EXPECT_EQ(reported.back(), 60);
}

TEST(RangeSlider, EachPartDragsAsAPersonExpects) {
    // `part` is the part expected to be held while the drag runs; `low` and `high` are the values
    // expected after release.
    struct Case {
        const char* what;
        Vec2 from, to;
        eng::RangeSliderPart part;
        float low, high;
    };
    // Values 0..60 over x 60..660: 10 units per 100 pixels. Start: low 10 (x 160), high 40 (x 460).
    const std::vector<Case> cases{
        {"low handle", {160, 640}, {260, 640}, eng::RangeSliderPart::LowHandle, 20, 40},
        {"high handle", {460, 640}, {560, 640}, eng::RangeSliderPart::HighHandle, 10, 50},
        {"bar keeps the width", {300, 640}, {400, 640}, eng::RangeSliderPart::Bar, 20, 50},
        {"bar stops at the end", {300, 640}, {800, 640}, eng::RangeSliderPart::Bar, 30, 60},
        {"low handle cannot pass the high one", {160, 640}, {600, 640}, eng::RangeSliderPart::LowHandle, 40, 40},
    };
    for (const auto& c : cases) {
        UiScene ui;
        ui.load(sliderScene(R"({"type": "RangeSlider", "minValue": 0, "maxValue": 60, "lowValue": 10, "highValue": 40,
            "fillRect": {"ref": "Canvas/S/Area/Fill"}, "lowHandleRect": {"ref": "Canvas/S/Area/Low"},
            "highHandleRect": {"ref": "Canvas/S/Area/High"}})"));
        ui.frames(2);
        auto& slider = ui.get<eng::RangeSlider>("Canvas/S");
        // Starts as None, which no case expects, so a drag that never raises the event fails the
        // check on the part.
        eng::RangeSliderPart during = eng::RangeSliderPart::None;
        std::pair<float, float> last{};
        // The part is read inside the listener because it can only be seen during the drag: after
        // release the slider is back at None, as the last check of the loop requires.
        const auto listening = slider.onValueChanged.addListener([&](float lo, float hi) {
            during = slider.interactionState();
            last = {lo, hi};
        });
        auto in = ui.input();
        in.drag(c.from, c.to);
        ui.settle();
        EXPECT_EQ(during, c.part) << c.what;
        EXPECT_NEAR(slider.lowValue, c.low, 0.01) << c.what;
        EXPECT_NEAR(slider.highValue, c.high, 0.01) << c.what;
        // Compared without a tolerance: the last event must carry exactly the numbers that the
        // slider holds afterwards, or a listener would be left with stale values.
        EXPECT_EQ(last, (std::pair<float, float>{slider.lowValue, slider.highValue})) << c.what;
        EXPECT_EQ(slider.interactionState(), eng::RangeSliderPart::None) << c.what;
    }
}

// ---------------------------------------------------------------------------- input field

struct EventLog : eng::Component {
    GLIMMORA_COMPONENT(EventLog)
public:
    // One list for all the events, so that a test can compare their order across different kinds
    // and not just their number.
    std::vector<std::string> lines;
    void changed(std::string s) { lines.push_back("changed:" + s); }
    void selected(std::string s) { lines.push_back("select:" + s); }
    void deselected(std::string s) { lines.push_back("deselect:" + s); }
    void ended(std::string s) { lines.push_back("end:" + s); }
    void submitted(std::string s) { lines.push_back("submit:" + s); }
    // Stores its text without a prefix, for bindings that pass a fixed "arg" to say which event
    // was raised.
    void note(std::string s) { lines.push_back(s); }
    // These strings are the names that the scenes use behind "EventLog." in their bindings, so a
    // method renamed here must be renamed in fieldScene or seekBarScene too.
    static void reflect(eng::TypeBuilder<EventLog>& t) {
        t.method("changed", &EventLog::changed)
            .method("selected", &EventLog::selected)
            .method("deselected", &EventLog::deselected)
            .method("ended", &EventLog::ended)
            .method("submitted", &EventLog::submitted)
            .method("note", &EventLog::note);
    }
};

// `extra` lands inside the InputField component, straight after the onSubmit list. It must
// therefore start with a comma, as in `, "characterLimit": 5`, or the JSON breaks.
std::string fieldScene(const std::string& extra = "") {
    // The scene text names the component type "EventLog", so the type is registered here, before
    // the caller can hand the text to load().
    eng::TypeRegistry::global().add<EventLog>();
    // Builds a binding list with one entry: b("changed") gives a list whose target is Canvas/Log
    // and whose method is EventLog.changed.
    auto b = [](const char* m) {
        return std::string(R"([{"target": "Canvas/Log", "method": "EventLog.)") + m + "\"}]";
    };
    return canvasWith(
        R"([{"name": "Log", "components": [{"type": "RectTransform", "sizeDelta": [0, -1280]}, {"type": "EventLog"}]},
        {"name": "Field", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
          "sizeDelta": [500, 90]}, {"type": "Image"}, {"type": "InputField", "textComponent": {"ref": "Canvas/Field/Text"},
          "placeholder": {"ref": "Canvas/Field/Placeholder"}, "onValueChanged": )" +
        b("changed") + R"(,
          "onSelect": )" +
        b("selected") + R"(, "onDeselect": )" + b("deselected") + R"(, "onEndEdit": )" + b("ended") +
        R"(, "onSubmit": )" + b("submitted") + extra + R"(}],
         "children": [{"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                      {"name": "Placeholder", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Search"}]}]}])");
}

TEST(InputField, TypingInTheFocusedFieldRaisesItsEventsInOrder) {
    UiScene ui;
    ui.load(fieldScene());
    ui.frames(1);
    auto in = ui.input();
    in.type("lost");         // not focused yet: ignored
    in.tap("Canvas/Field");  // focus
    // Each call to type() raises one change event with the whole text so far, not one per letter:
    // first "pa", then "party!", and after Backspace "party".
    in.type("pa");
    in.type("rty!");
    in.key(eng::Key::Backspace);
    // The field is 90 high around y 640, so it covers y 595 to 685, and a press at y 100 is well
    // outside it. The log then shows the end of the edit before the loss of focus.
    in.tap(Vec2{360, 100});  // a press elsewhere ends the edit
    ui.settle();
    auto& field = ui.get<eng::InputField>("Canvas/Field");
    EXPECT_EQ(field.text, "party");
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(ui.get<EventLog>("Canvas/Log").lines,
              (std::vector<std::string>{"select:", "changed:pa", "changed:party!", "changed:party", "end:party",
                                        "deselect:party"}));
    EXPECT_EQ(ui.get<eng::Text>("Canvas/Field/Text").text, "party");
    EXPECT_FALSE(ui.object("Canvas/Field/Placeholder").activeSelf());
}

// Covers text set by code and text typed by a person against the same limit. The text set by code
// raises one change event, which already carries the shortened text; the refused "x" raises none.
TEST(InputField, CodeSetsTextEnterSubmitsAndTheLimitHolds) {
    UiScene ui;
    ui.load(fieldScene(R"(, "characterLimit": 5)"));
    ui.frames(1);
    auto& field = ui.get<eng::InputField>("Canvas/Field");
    auto& log = ui.get<EventLog>("Canvas/Log").lines;
    field.setText("");  // unchanged: no event
    field.setText("héllo wörld");
    EXPECT_EQ(field.text, "héllo");  // five characters, not five bytes
    auto in = ui.input();
    in.tap("Canvas/Field");
    in.type("x");  // at the limit: nothing
    in.key(eng::Key::Enter);
    ui.settle();
    // Enter alone brings the last three entries: submit, then end, then deselect. No press
    // elsewhere is needed for the field to give up focus.
    EXPECT_EQ(log, (std::vector<std::string>{"changed:héllo", "select:héllo", "submit:héllo", "end:héllo",
                                             "deselect:héllo"}));
    // Emptying the text from code has to bring the hint back, even though the field is no longer
    // focused.
    field.setText("");
    EXPECT_TRUE(ui.object("Canvas/Field/Placeholder").activeSelf());
}

TEST(InputField, CaretBarSitsAtTheInsertionPointAndBlinks) {
    UiScene ui;
    ui.load(fieldScene());
    auto& label = ui.get<eng::Text>("Canvas/Field/Text");
    // Left alignment on a single line makes the expected position of the bar simple: the label's
    // left edge plus the measured width of the text before the caret. With centred or wrapped text
    // the sums below would not hold.
    label.alignment = eng::TextAnchor::MiddleLeft;
    label.wrap = false;
    // An unusual colour, so that the later comparison shows the bar takes its colour from the
    // label and not from some default.
    label.color = {0.2f, 0.1f, 0.6f, 1};
    ui.frames(1);
    auto& field = ui.get<eng::InputField>("Canvas/Field");
    EXPECT_FALSE(field.caretVisible());  // never focused: no bar
    auto in = ui.input();
    in.tap("Canvas/Field");
    ui.settle();
    EXPECT_TRUE(ui.object("Canvas/Field/Placeholder").activeSelf());  // empty and focused: the hint stays

    const auto labelCorners = ui.get<eng::RectTransform>("Canvas/Field/Text").worldCorners();
    const float left = labelCorners[0].x, middle = (labelCorners[0].y + labelCorners[1].y) / 2;
    // Reads the corners afresh on each call, because the bar moves between steps. Corners 0 and 2
    // lie opposite each other, so their differences give width and height.
    auto caretRect = [&] {
        auto c = field.caretObject()->getComponent<eng::RectTransform>()->worldCorners();
        return eng::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    };
    // Widths are measured with the label itself, so the expected positions follow its font and
    // size and no pixel numbers need to be kept here.
    const float widthAb = eng::TextMetrics::measure(label, "ab").width;
    // Guards the steps below: if measuring gave the same width for every text, a bar that never
    // moved could pass them.
    ASSERT_GT(widthAb, eng::TextMetrics::measure(label, "a").width);  // a real font measures
    struct Step {
        const char* what;
        std::function<void()> act;
        float x;  // expected left edge of the bar
    };
    // The steps build on one another and must stay in this order: Home needs the typed "ab", and
    // Right counts from where Home left the caret.
    const std::vector<Step> steps{
        {"empty: at the start", [] {}, left},
        {"after typing: behind the text", [&] { in.type("ab"); }, left + widthAb},
        {"Home: before the first letter", [&] { in.key(eng::Key::Home); }, left},
        {"Right: after one letter", [&] { in.key(eng::Key::Right); },
         left + eng::TextMetrics::measure(label, "a").width},
    };
    for (const auto& st : steps) {
        st.act();
        ui.settle();
        // An assertion that ends the test, since caretRect() goes through the caret object's
        // pointer without checking it.
        ASSERT_TRUE(field.caretVisible()) << st.what;
        const eng::Rect r = caretRect();
        EXPECT_NEAR(r.x, st.x, 0.01) << st.what;
        EXPECT_NEAR(r.width, field.caretWidth, 0.01) << st.what;
        EXPECT_NEAR(r.y + r.height / 2, middle, 0.01) << st.what;
        EXPECT_GT(r.height, label.fontSize * 0.8f) << st.what;
    }
    EXPECT_EQ(field.caretObject()->getComponent<eng::Image>()->color, label.color);
    EXPECT_FALSE(ui.object("Canvas/Field/Placeholder").activeSelf());
    EXPECT_EQ(label.text, "ab");  // the bar is drawn beside the text, not in it

    // Off for the second half of each blink, on again at once after an edit.
    const double halfBlink = 0.5 / field.caretBlinkRate;
    // The loop below ends only because frames() moves this clock on. With a blink rate of 2 per
    // second, half a blink is 0.25 s, and the loop runs until 0.30 s have passed; the extra 0.05 s
    // puts the check clearly inside the dark half.
    const double t0 = eng::Time::unscaledTime();
    while (eng::Time::unscaledTime() < t0 + halfBlink + 0.05) ui.frames(1);
    EXPECT_FALSE(field.caretVisible());
    in.type("c");
    ui.settle();
    EXPECT_TRUE(field.caretVisible());
    in.tap(Vec2{360, 100});  // focus leaves
    ui.settle();
    EXPECT_FALSE(field.caretVisible());
    // By now the bar has been shown, hidden and shown again; a second child would mean that a new
    // bar was made each time.
    EXPECT_EQ(ui.object("Canvas/Field/Text").childCount(), 1u);  // one bar, reused
}

// ---------------------------------------------------------------------------- event trigger

// The preview screen's seek bar: a slider with an event trigger beside it on the same object,
// its events bound in the scene; values 0..1 over x 60..660.
std::string seekBarScene() {
    eng::TypeRegistry::global().add<EventLog>();
    // Unlike the helper in fieldScene, this binds every event to the one method `note` and tells
    // them apart by the argument: b("down") makes the log receive "down".
    auto b = [](const char* arg) {
        return std::string(R"([{"target": "Canvas/Log", "method": "EventLog.note", "arg": ")") + arg + "\"}]";
    };
    return canvasWith(
        R"([{"name": "Log", "components": [{"type": "RectTransform", "sizeDelta": [0, -1280]}, {"type": "EventLog"}]},
        {"name": "Seek", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
          "sizeDelta": [600, 60]}, {"type": "Image"},
          {"type": "Slider", "fillRect": {"ref": "Canvas/Seek/Area/Fill"}, "handleRect": {"ref": "Canvas/Seek/Area/Handle"}},
          {"type": "EventTrigger", "onPointerDown": )" +
        b("down") + R"(, "onPointerUp": )" + b("up") + R"(, "onBeginDrag": )" + b("beginDrag") + R"(, "onEndDrag": )" +
        b("endDrag") + R"(}],
         "children": [{"name": "Area", "components": [{"type": "RectTransform"}], "children": [
            {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "raycastTarget": false}]},
            {"name": "Handle", "components": [{"type": "RectTransform", "sizeDelta": [40, 0]}, {"type": "Image"}]}]}]}])");
}

// The slider's reports and the trigger's events go into one log, so the test checks how they
// interleave: the value changes before "down" is noted, and on a drag "up" comes before "endDrag".
TEST(EventTrigger, BesideASliderItHearsThePressAndReleaseWhileTheSliderMoves) {
    struct Case {
        const char* what;
        std::function<void(eng::InputDriver&)> act;
        std::vector<std::string> log;
        float value;
    };
    // Positions map to values by (x - 60) / 600: x 210 gives 0.25 and x 510 gives 0.75.
    const std::vector<Case> cases{
        {"tap",
         [](eng::InputDriver& in) {
             in.tap(Vec2{210, 640});
         },
         {"value", "down", "up"},
         0.25f},
        {"drag",
         [](eng::InputDriver& in) {
             in.drag({210, 640}, {510, 640});
         },
         {"value", "down", "beginDrag", "value", "up", "endDrag"},
         0.75f},
    };
    for (const auto& c : cases) {
        UiScene ui;
        ui.load(seekBarScene());
        ui.frames(1);
        auto& log = ui.get<EventLog>("Canvas/Log").lines;
        auto& slider = ui.get<eng::Slider>("Canvas/Seek");
        const auto listening = slider.onValueChanged.addListener([&](float) {
            // Runs of value changes are folded into one entry. The number of changes in a drag
            // depends on how many moves it is split into, and only their place among the trigger's
            // events matters here.
            if (log.empty() || log.back() != "value") log.push_back("value");
        });
        auto in = ui.input();
        c.act(in);
        ui.settle();
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_NEAR(slider.value, c.value, 1e-3) << c.what;
    }
}

TEST(EventTrigger, InsideAScrollViewItTakesOnlyTheEventsSomethingListensFor) {
    // `listened` names the events that get a listener, `log` the ones that must arrive, and
    // `contentY` tells who got the drag: 100 when the view scrolled, 0 when the trigger kept it.
    struct Case {
        const char* what;
        std::vector<std::string> listened;
        bool drag;  // a drag up by 100, else a tap
        std::vector<std::string> log;
        float contentY;
    };
    const std::vector<Case> cases{
        {"press events: a tap", {"down", "up", "click"}, false, {"down", "up", "click"}, 0},
        // The scroll view takes the drag and with it the press: released, no click.
        {"press events: a drag scrolls", {"down", "up", "click"}, true, {"down", "up"}, 100},
        {"drag events: the trigger keeps the drag", {"beginDrag", "endDrag"}, true, {"beginDrag", "endDrag"}, 0},
    };
    for (const auto& c : cases) {
        UiScene ui;
        // A 600 × 400 view (y 440..840) over content 1600 tall; the item is the content's top 200.
        ui.load(canvasWith(R"([{"name": "View", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
            "anchorMax": [0.5, 0.5], "sizeDelta": [600, 400]}, {"type": "Image"}, {"type": "Mask"},
            {"type": "ScrollRect", "content": {"ref": "Canvas/View/Content"}, "horizontal": false,
             "movementType": "Clamped", "inertia": false}],
            "children": [{"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
              "pivot": [0.5, 1], "sizeDelta": [0, 1600]}], "children": [{"name": "Item", "components": [
                {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 200]},
                {"type": "Image"}, {"type": "EventTrigger"}]}]}]}])"));
        ui.frames(1);
        auto& trigger = ui.get<eng::EventTrigger>("Canvas/View/Content/Item");
        std::vector<std::string> log;
        std::vector<eng::Subscription> listening;
        for (const std::string& e : c.listened) {
            // `e` is copied into the listener because the loop's reference should not be relied on
            // once the loop is over; `log` was declared before `listening` and so outlives the
            // subscriptions.
            auto note = [&log, e] { log.push_back(e); };
            // Only the listed events get a listener. Subscribing to all of them and filtering
            // afterwards would change the outcome, because having a drag listener is what makes
            // the trigger keep the drag.
            if (e == "down") listening.push_back(trigger.pointerDown.addListener(note));
            if (e == "up") listening.push_back(trigger.pointerUp.addListener(note));
            if (e == "click") listening.push_back(trigger.pointerClick.addListener(note));
            if (e == "beginDrag") listening.push_back(trigger.beginDrag.addListener(note));
            if (e == "endDrag") listening.push_back(trigger.endDrag.addListener(note));
        }
        auto in = ui.input();
        // The item covers y 640 to 840, so the drag from 700 to 800 starts and ends on it, and the
        // tap at 740 hits its middle.
        if (c.drag)
            in.drag({360, 700}, {360, 800}, 4);
        else
            in.tap(Vec2{360, 740});
        ui.settle();
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_NEAR(ui.get<eng::RectTransform>("Canvas/View/Content").anchoredPosition.y, c.contentY, 0.5) << c.what;
    }
}

// ---------------------------------------------------------------------------- colour tints

eng::Color times(eng::Color a, eng::Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

void expectColor(eng::Color got, eng::Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-4) << what;
    EXPECT_NEAR(got.g, want.g, 1e-4) << what;
    EXPECT_NEAR(got.b, want.b, 1e-4) << what;
    EXPECT_NEAR(got.a, want.a, 1e-4) << what;
}

TEST(Selectable, TargetGraphicIsTintedByPressAndByInteractable) {
    using T = eng::InputEvent::Type;
    // `own` must match the Image colour written in the scene text below, as the expected tints are
    // computed from it.
    const eng::Color own{0.5f, 0.8f, 1, 1}, recoloured{1, 0.4f, 0.2f, 1};
    for (const std::string control : {"Button", "Toggle", "Slider"}) {
        UiScene ui;
        ui.load(canvasWith(R"([{"name": "C", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
            "anchorMax": [0.5, 0.5], "sizeDelta": [300, 100]}, {"type": "Image", "color": [0.5, 0.8, 1, 1]},
            {"type": ")" + control +
                           R"(", "targetGraphic": {"ref": "Canvas/C"}}]}])"));
        ui.frames(1);
        auto& image = ui.get<eng::Image>("Canvas/C");
        // The control is the last component in the object's list, so back() finds it whichever of
        // the three types is loaded. The cast to the common base lets one set of steps serve them
        // all.
        auto* selectable = dynamic_cast<eng::Selectable*>(ui.object("Canvas/C").components().back().get());
        ASSERT_NE(selectable, nullptr);
        auto in = ui.input();
        struct Step {
            const char* what;
            std::function<void()> act;
            eng::Color want;
        };
        // Each step starts from the state the one before left, so the order matters. A tint
        // multiplies the graphic's own colour: the products are worked out here, before any step
        // runs. The canvas group stays off in the last step, which shows that a control switched
        // off drops its tint even then.
        const std::vector<Step> steps{
            {"at rest", [] {}, own},
            {"held down",
             [&] {
                 in.touch(T::PointerDown, 0, {360, 640}, 0);
             },
             times(own, selectable->pressedColor)},
            {"released",
             [&] {
                 in.touch(T::PointerUp, 0, {360, 640}, 0);
             },
             own},
            {"not interactable", [&] { selectable->interactable = false; }, times(own, selectable->disabledColor)},
            {"a press while disabled",
             [&] {
                 in.touch(T::PointerDown, 0, {360, 640}, 0);
             },
             times(own, selectable->disabledColor)},
            {"code recolours it",
             [&] {
                 // Ends the press begun in the step before. The colour set next counts as the
                 // graphic's new own colour, so the disabled tint must be applied to it, and it
                 // must come back untinted later.
                 in.touch(T::PointerUp, 0, {360, 640}, 0);
                 image.color = recoloured;
             },
             times(recoloured, selectable->disabledColor)},
            {"interactable again", [&] { selectable->interactable = true; }, recoloured},
            {"canvas group not interactable",
             [&] { ui.object("Canvas").addComponent<eng::CanvasGroup>()->interactable = false; },
             times(recoloured, selectable->disabledColor)},
            {"control switched off", [&] { selectable->setEnabled(false); }, recoloured},
        };
        for (const auto& st : steps) {
            st.act();
            ui.settle();
            expectColor(image.color, st.want, control + ": " + st.what);
        }
    }
}

// ---------------------------------------------------------------------------- scroll view

// A 600 × 400 viewport with content 1600 tall hanging from its top.
std::string scrollScene(const std::string& movement, bool inertia = true) {
    return canvasWith(R"([{"name": "View", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "sizeDelta": [600, 400]}, {"type": "Image"}, {"type": "Mask"},
        {"type": "ScrollRect", "content": {"ref": "Canvas/View/Content"}, "horizontal": false,
         "movementType": ")" +
                      movement + R"(", "inertia": )" + (inertia ? "true" : "false") + R"(}],
        "children": [{"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
          "pivot": [0.5, 1], "sizeDelta": [0, 1600]}]}]}])");
}

// The content hangs from its top edge, so this is 0 at the top and grows as the content moves up,
// to 1600 - 400 = 1200 at the bottom.
float contentY(UiScene& ui) { return ui.get<eng::RectTransform>("Canvas/View/Content").anchoredPosition.y; }

TEST(ScrollView, AFlickGlidesOnAndSlowsDown) {
    UiScene ui;
    ui.load(scrollScene("Elastic"));
    ui.frames(1);
    auto in = ui.input();
    in.drag({360, 500}, {360, 700}, 4);  // fast upward flick
    ui.settle();
    const float released = contentY(ui);
    EXPECT_GT(released, 200);  // the finger moved it 200; the release frame glides on
    std::vector<float> steps;
    float prev = released;
    for (int i = 0; i < 20; ++i) {
        ui.frames(1);
        steps.push_back(contentY(ui) - prev);
        prev = contentY(ui);
    }
    EXPECT_GT(steps.front(), 0);             // still moving after the finger left
    // Only the first and last step are compared, so small unevenness between neighbouring frames
    // does no harm. The check after it rules out any movement backwards.
    EXPECT_LT(steps.back(), steps.front());  // and slowing
    for (float s : steps) EXPECT_GE(s, 0);
}

TEST(ScrollView, BoundsPerMovementType) {
    struct Case {
        const char* what;
        const char* movement;
        Vec2 from, to;
        float afterDrag;  // content y right after release (NaN: not checked)
        float settled;    // after a few seconds
    };
    // NaN marks "not checked" because every ordinary number, 0 and negatives included, could be a
    // real offset. It never equals itself, so it has to be tested with isnan.
    const float any = std::numeric_limits<float>::quiet_NaN();
    // The pulls at the top move the finger by 400 - 600 = -200. Those at the bottom move it by
    // 1300 and 1340, both more than the 1200 available, so the limit is really reached.
    const std::vector<Case> cases{
        // Pulling down at the top: elastic stretches less than the pull and springs back.
        {"elastic pulled past the top", "Elastic", {360, 600}, {360, 400}, any, 0},
        {"clamped stops at the top", "Clamped", {360, 600}, {360, 400}, 0, 0},
        {"unrestricted stays where dropped", "Unrestricted", {360, 600}, {360, 400}, -200, -200},
        // Content 1600 in a 400 view can move up by 1200 at most.
        {"clamped stops at the bottom", "Clamped", {360, 500}, {360, 1800}, 1200, 1200},
        {"elastic springs back to the bottom", "Elastic", {360, 460}, {360, 1800}, any, 1200},
    };
    for (const auto& c : cases) {
        UiScene ui;
        // Inertia is off, so the position after release comes from the drag and the bounds alone,
        // with no glide mixed in.
        ui.load(scrollScene(c.movement, false));
        ui.frames(1);
        auto in = ui.input();
        in.drag(c.from, c.to, 6);
        ui.settle();
        if (!std::isnan(c.afterDrag)) EXPECT_NEAR(contentY(ui), c.afterDrag, 0.5) << c.what;
        // The case is picked by the wording of its label, so changing "elastic pulled" in the
        // table would silently skip these two checks.
        if (std::string(c.what).find("elastic pulled") != std::string::npos) {
            EXPECT_LT(contentY(ui), 0) << c.what;
            EXPECT_GT(contentY(ui), -200) << c.what;  // rubber band: less than the finger moved
        }
        // Gives the elastic cases time to spring back; the clamped and unrestricted ones must
        // still be where they were.
        ui.frames(90);
        EXPECT_NEAR(contentY(ui), c.settled, 0.5) << c.what;
    }
}

// The normalised position runs from 1 at the top to 0 at the bottom, so content moved up by 600 of
// its 1200 reports 1 - 600 / 1200 = 0.5.
TEST(ScrollView, ValueChangedReportsTheNormalisedPosition) {
    UiScene ui;
    ui.load(scrollScene("Clamped", false));
    ui.frames(2);
    std::vector<float> ys;
    auto& scroll = ui.get<eng::ScrollRect>("Canvas/View");
    const auto listening = scroll.onValueChanged.addListener([&](Vec2 p) { ys.push_back(p.y); });
    EXPECT_NEAR(scroll.verticalNormalizedPosition(), 1, 1e-4);  // at the top
    auto in = ui.input();
    in.drag({360, 500}, {360, 1100}, 1);  // up by 600 of 1200
    ui.settle();
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(ys.empty());
    EXPECT_NEAR(ys.back(), 0.5, 1e-3);
    in.wheel({360, 640}, 1);  // one step up scrolls back by the sensitivity
    ui.settle();
    EXPECT_NEAR(contentY(ui), 600 - scroll.scrollSensitivity, 0.5);
}

// ---------------------------------------------------------------------------- list view

class CountingRows : public eng::Component, public eng::RowSource {
    GLIMMORA_COMPONENT(CountingRows)
public:
    // One entry per bindRow call, in call order: the name of the view and the row it was given.
    std::vector<std::pair<std::string, int>> binds;
    void bindRow(eng::GameObject& view, int row) override { binds.emplace_back(view.name, row); }
    // Has nothing to register: the scene sets no fields on this component and binds no events to
    // it.
    static void reflect(eng::TypeBuilder<CountingRows>&) {}
};

std::string listScene() {
    eng::TypeRegistry::global().add<CountingRows>();
    // A 600 × 1000 viewport, rows 373 tall: 3 in sight, so 5 views.
    return canvasWith(R"([{"name": "List", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "sizeDelta": [600, 1000]}, {"type": "Image"}, {"type": "Mask"},
        {"type": "ScrollRect", "content": {"ref": "Canvas/List/Content"}, "horizontal": false, "movementType": "Clamped",
         "inertia": false},
        {"type": "RecyclingListView", "rowTemplate": {"ref": "Canvas/List/Row"}, "rowHeight": 373},
        {"type": "CountingRows"}],
        "children": [{"name": "Content", "components": [{"type": "RectTransform"}]},
                     {"name": "Row", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}])");
}

TEST(RecyclingList, ScrollingRebindsOnlyWrappedViewsAndReloadReusesThem) {
    UiScene ui;
    ui.load(listScene());
    ui.frames(1);
    auto& list = ui.get<eng::RecyclingListView>("Canvas/List");
    auto& rows = ui.get<CountingRows>("Canvas/List");
    // Rows of 373 in a viewport of 1000 put 1000 / 373, about 2.7, in sight at once. Fifty rows
    // are far more than the five views, so the list has to recycle, and the first fill binds each
    // view once.
    list.reload(50);
    ASSERT_EQ(list.rowViews().size(), 5u);
    EXPECT_EQ(rows.binds.size(), 5u);
    // Plain pointers, kept only to compare identity after the second reload; they own nothing.
    std::vector<eng::GameObject*> views;
    for (auto& v : list.rowViews()) views.push_back(v.get());

    // Drops the five binds of the first fill, so that what follows counts the drag alone.
    rows.binds.clear();
    auto in = ui.input();
    // The drag covers 746 units, exactly two rows. The window moves from rows 0 to 4 to rows 2 to
    // 6, and the views that held rows 0 and 1 are the ones given new rows.
    in.drag({360, 300}, {360, 300 + 373 * 2}, 4);  // two rows up
    ui.settle();
    // Rows 5 and 6 came into the window of five: exactly two views were rebound.
    std::vector<int> rebound;
    for (auto& b : rows.binds) rebound.push_back(b.second);
    EXPECT_EQ(rebound, (std::vector<int>{5, 6}));
    EXPECT_NE(list.viewForRow(6), nullptr);
    EXPECT_EQ(list.viewForRow(0), nullptr);

    rows.binds.clear();
    // Fewer rows than views: the two spare views are expected to be hidden, not destroyed, so the
    // list of views stays the same in content and order.
    list.reload(3);
    std::vector<eng::GameObject*> after;
    for (auto& v : list.rowViews()) after.push_back(v.get());
    EXPECT_EQ(after, views);  // the same objects, not new ones
    int shown = 0;
    for (auto* v : after) shown += v->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(ui.object("Canvas/List/Row").activeSelf());  // the template itself never shows
}

}  // namespace
