// Pointer events: which object a tap reaches (topmost raycast target, masks, canvas groups,
// inactive objects), clicks versus drags, the touch list and the back key.

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "ui/UiTestSupport.h"

using namespace uitest;
using eng::Vec2;

namespace {

// Two overlapping 200 × 200 squares: Back at the centre, Front shifted 100 to the right and
// drawn later; the case's JSON patches go into Front's components (after its Image).
std::string overlapping(const std::string& frontExtra, const std::string& frontParent = "") {
    // On the 720 x 1280 canvas Back covers x 260..460 and Front, without a parent, 360..560, both
    // at y 540..740. They share x 360..460.
    const std::string back = R"({"name": "Back", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "sizeDelta": [200, 200]}, {"type": "Image"}, {"type": "Button"}]})";
    // frontExtra lands inside the Image's own braces, so it must be empty or start with a comma.
    std::string front = R"({"name": "Front", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "anchoredPosition": [100, 0], "sizeDelta": [200, 200]}, {"type": "Image")" +
                        frontExtra + R"(}, {"type": "Button"}]})";
    // frontParent must end inside its open "children" array; the "]}" closes that array and the
    // parent object.
    if (!frontParent.empty()) front = frontParent + front + "]}";
    return canvasWith("[" + back + "," + front + "]");
}

struct HitCase {
    const char* what;
    std::string scene;
    Vec2 point;
    const char* expected;  // name of the object hit, "" for none
};

TEST(Raycast, TopmostTargetWinsAndNonTargetsAreSeenThrough) {
    // Clip is centred at 360 - 50 = 310 and covers x 160..460. Front's anchors now refer to Clip,
    // so Front is centred at 410 and covers 310..510. The point at 500 is thus on Front but
    // outside the mask, and Back ends at 460, so nothing is hit.
    const std::string maskParent = R"({"name": "Clip", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "anchoredPosition": [-50, 0], "sizeDelta": [300, 200]}, {"type": "Mask"}], "children": [)";
    // The group keeps the default stretched anchors and fills the canvas, so Front stays where it
    // is without a parent and only the blocking differs.
    const std::string groupParent = R"({"name": "Group", "components": [{"type": "RectTransform"},
        {"type": "CanvasGroup", "blocksRaycasts": false}], "children": [)";
    const std::string hiddenParent =
        R"({"name": "Hidden", "active": false, "components": [{"type": "RectTransform"}], "children": [)";
    const std::vector<HitCase> cases{
        {"overlap goes to the later sibling", overlapping(""), {400, 640}, "Front"},
        {"only the back one is under the point", overlapping(""), {300, 640}, "Back"},
        {"outside both", overlapping(""), {100, 100}, ""},
        {"raycast target off lets it through", overlapping(R"(, "raycastTarget": false)"), {400, 640}, "Back"},
        {"disabled graphic is not hit", overlapping(R"(, "enabled": false)"), {400, 640}, "Back"},
        {"canvas group that does not block", overlapping("", groupParent), {400, 640}, "Back"},
        {"inactive parent", overlapping("", hiddenParent), {400, 640}, "Back"},
        // The mask spans x 160..460 on screen: Front (360..560) is clipped beyond 460.
        {"inside the mask", overlapping("", maskParent), {420, 640}, "Front"},
        {"clipped away by the mask", overlapping("", maskParent), {500, 640}, ""},
    };
    for (const auto& c : cases) {
        UiScene ui;
        ui.load(c.scene);
        // One frame lays the scene out before the raycast, which is asked directly, without any
        // input events.
        ui.frames(1);
        eng::GameObject* hit = ui.ui->events().raycast(ui.scene(), c.point);
        // A null hit becomes the empty name, which is how the cases spell "nothing hit".
        EXPECT_EQ(hit ? hit->name : "", c.expected) << c.what;
    }
}

struct ClickLog : eng::Component {
    GLIMMORA_COMPONENT(ClickLog)
public:
    std::vector<std::string> calls;
    void clicked() { calls.push_back("click"); }
    // The scene's onClick entry names its method as text, "ClickLog.clicked", so the method has to
    // be registered under that name.
    static void reflect(eng::TypeBuilder<ClickLog>& t) { t.method("clicked", &ClickLog::clicked); }
};

std::string buttonScene() {
    // The type must be registered before the JSON is loaded, since the scene creates a ClickLog by
    // its type name.
    eng::TypeRegistry::global().add<ClickLog>();
    // The button covers x 210..510 and y 580..700. Its label has default anchors and so lies over
    // the whole button: a tap there meets the text first and has to reach the Button on the
    // parent.
    return canvasWith(R"([{"name": "Log", "components": [{"type": "RectTransform"}, {"type": "ClickLog"}]},
        {"name": "Button", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
          "sizeDelta": [300, 120]}, {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Canvas/Log", "method": "ClickLog.clicked"}]}],
         "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Go"}]}]}])");
}

TEST(Pointer, TapOnALabelClicksItsButtonOnceAndDraggingOffDoesNot) {
    struct Case {
        const char* what;
        std::function<void(eng::InputDriver&)> act;
        std::size_t clicks;
    };
    const std::vector<Case> cases{
        {"tap on the label", [](eng::InputDriver& in) { in.tap("Canvas/Button/Label"); }, 1},
        {"two taps",
         [](eng::InputDriver& in) {
             in.tap("Canvas/Button");
             in.tap("Canvas/Button");
         },
         2},
        {"press and slide off before release",
         [](eng::InputDriver& in) {
             // The press is at the button's centre and the release at y 900, 200 above its top
             // edge at 700.
             in.drag({360, 640}, {360, 900});
         },
         0},
        {"tap beside it",
         [](eng::InputDriver& in) {
             in.tap(Vec2{100, 100});
         },
         0},
    };
    for (const auto& c : cases) {
        UiScene ui;
        ui.load(buttonScene());
        auto in = ui.input();
        c.act(in);
        // The driver only queues the gestures; they take effect as frames run here, so the log is
        // read afterwards.
        ui.settle();
        EXPECT_EQ(ui.get<ClickLog>("Canvas/Log").calls.size(), c.clicks) << c.what;
    }
}

TEST(Pointer, NotInteractableButtonsIgnoreTaps) {
    const std::vector<std::pair<const char*, std::function<void(UiScene&)>>> blockers{
        {"button not interactable", [](UiScene& ui) { ui.get<eng::Button>("Canvas/Button").interactable = false; }},
        {"canvas group above not interactable",
         [](UiScene& ui) { ui.object("Canvas").addComponent<eng::CanvasGroup>()->interactable = false; }},
    };
    for (auto& [what, block] : blockers) {
        UiScene ui;
        ui.load(buttonScene());
        // Blocking happens after loading, because it changes live components, and before the tap
        // is queued.
        block(ui);
        auto in = ui.input();
        in.tap("Canvas/Button");
        ui.settle();
        EXPECT_TRUE(ui.get<ClickLog>("Canvas/Log").calls.empty()) << what;
    }
}

TEST(Input, TouchPhasesFollowTheFingersFrameByFrame) {
    UiScene ui;
    ui.load(canvasWith("[]"));
    auto in = ui.input();
    using T = eng::InputEvent::Type;
    // The last argument is how many frames ahead the event falls: 0 is the first frame run below,
    // 3 the fourth. Finger 2 therefore goes down in the second frame, while finger 1 moves, and
    // lifts in the fourth.
    in.touch(T::PointerDown, 1, {100, 100}, 0);
    in.touch(T::PointerDown, 2, {300, 100}, 1);
    in.touch(T::PointerMove, 1, {120, 100}, 1);
    in.touch(T::PointerUp, 2, {300, 100}, 3);
    std::vector<std::string> seen;
    for (int f = 0; f < 5; ++f) {
        ui.frames(1);
        std::string frame;
        // Each touch is written as finger:phase, in list order, so "1:1 2:0 " means finger 1 moved
        // while finger 2 began. The strings check the order and the number of touches as well as
        // the phases.
        for (auto& t : eng::Input::touches())
            frame += std::to_string(t.fingerId) + ":" + std::to_string(static_cast<int>(t.phase)) + " ";
        seen.push_back(frame);
    }
    // Began 0, Moved 1, Stationary 2, Ended 3
    EXPECT_EQ(seen, (std::vector<std::string>{"1:0 ", "1:1 2:0 ", "1:2 2:2 ", "1:2 2:3 ", "1:2 "}));
    // getTouch takes a position in the list, not a finger id. Finger 1 was never lifted, so it is
    // still entry 0 and rests where its move ended.
    EXPECT_EQ(eng::Input::getTouch(0).position, (Vec2{120, 100}));
}

TEST(Input, BackKeyIsDownForExactlyTheFrameItWasPressedIn) {
    UiScene ui;
    ui.load(canvasWith("[]"));
    auto in = ui.input();
    in.tap(Vec2{10, 10});  // frames 1 and 2
    // Queued gestures follow one another: the tap uses one frame to press and one to release, so
    // the back key falls in the third. The fourth frame shows that it clears by itself.
    in.pressBack();        // frame 3
    std::vector<bool> down;
    for (int f = 0; f < 4; ++f) {
        ui.frames(1);
        down.push_back(eng::Input::backKeyDown());
    }
    EXPECT_EQ(down, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
