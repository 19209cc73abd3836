// The desktop window's input on SDL's offscreen video driver (no display needed): SDL events as
// the window receives them become the app's input — the mouse as finger 0 in frame pixels,
// Escape as the back key, ctrl + wheel as a two-finger pinch, typed text for the focused field.

#include <cstdlib>

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/window/DesktopWindow.h"
#include "ui/UiTestSupport.h"

namespace {

// Each test here gets its own window and a 720 x 1280 UI scene with a button at the centre and an
// input field at the top edge. The tests push synthetic SDL events into SDL's global queue, and
// nothing reacts until frame() pumps them, runs the engine and presents. Expectations then read
// the static eng::Input state, the click counter or the field's text. An event must therefore be
// pushed before the frame that should see it, and a press and its release go into separate frames.
struct WindowInput : ::testing::Test {
    uitest::UiScene ui{true};
    std::unique_ptr<eng::DesktopWindow> window;
    int clicks = 0;
    eng::Subscription clicked;

    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment, so a run can choose
        // another one. It must be set before the window is constructed.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        try {
            window = std::make_unique<eng::DesktopWindow>("input test");
        } catch (const std::exception& e) {
            // Skipping returns from SetUp and the test body does not run. TearDown still does, and
            // resetting the null window there does nothing.
            GTEST_SKIP() << "no SDL window here: " << e.what();
        }
        ui.load(
            R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
            {"name": "Button", "components": [
                {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [200, 200]},
                {"type": "Image"}, {"type": "Button"}]},
            {"name": "Field", "components": [
                {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [400, 80]},
                {"type": "Image"}, {"type": "InputField"}]}]}]})");
        clicked = ui.get<eng::Button>("Canvas/Button").onClick.addListener([this] { ++clicks; });
        frame();
    }
    void TearDown() override { window.reset(); }
    // One frame as the app's window loop runs it.
    void frame() {
        // Pumping comes first so that events pushed before this call count as input of this same
        // frame.
        window->pump();
        ui.engine->runFrame();
        window->present(*ui.ui->renderer());
    }
    // A window point for a frame point given as fractions of the frame (0,0 top-left).
    SDL_Point windowPoint(float fx, float fy) {
        int w = 0, h = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(1), &w, &h);
        // The window may be of another size than the frame, so points are given as fractions and
        // cut to whole window pixels. That is why the tests compare positions with a tolerance.
        return {static_cast<int>(fx * w), static_cast<int>(fy * h)};
    }
    // SDL_PushEvent copies the event, so a local one is enough. It returns 1 when queued, 0 when
    // filtered out and a negative value on error.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouseButton(Uint32 type, SDL_Point p) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = p.x;
        e.button.y = p.y;
        push(e);
    }
    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        push(e);
    }
};

TEST_F(WindowInput, AClickInTheWindowIsATapAtTheSameFramePoint) {
    const SDL_Point centre = windowPoint(0.5f, 0.5f);
    mouseButton(SDL_MOUSEBUTTONDOWN, centre);
    frame();
    EXPECT_NEAR(eng::Input::pointerPosition().x, 360, 4);
    EXPECT_NEAR(eng::Input::pointerPosition().y, 640, 4);
    mouseButton(SDL_MOUSEBUTTONUP, centre);
    frame();
    EXPECT_EQ(clicks, 1);

    // Beside the button (near the bottom of the frame): no click.
    const SDL_Point low = windowPoint(0.5f, 0.95f);
    // 0.95 down from the top is 0.05 x 1280 = 64 up from the bottom. Frame y grows upward, so the
    // check below 100 also proves the flip, which the centre point cannot show.
    mouseButton(SDL_MOUSEBUTTONDOWN, low);
    frame();
    EXPECT_LT(eng::Input::pointerPosition().y, 100);
    mouseButton(SDL_MOUSEBUTTONUP, low);
    frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowInput, EscapeIsTheBackKeyAndTypedTextGoesToTheFocusedField) {
    key(SDLK_ESCAPE);
    frame();
    EXPECT_TRUE(eng::Input::backKeyDown());
    // No key-up was pushed: the back key is down for one frame only, even without a release.
    frame();
    EXPECT_FALSE(eng::Input::backKeyDown());

    // 0.02 x 1280 is about 26 pixels below the top edge, inside the 80 pixel high field. The click
    // gives it the focus before the text arrives.
    const SDL_Point field = windowPoint(0.5f, 0.02f);
    mouseButton(SDL_MOUSEBUTTONDOWN, field);
    frame();
    mouseButton(SDL_MOUSEBUTTONUP, field);
    frame();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "cake", sizeof text.text.text);
    push(text);
    frame();
    EXPECT_EQ(ui.get<eng::InputField>("Canvas/Field").text, "cake");
}

TEST_F(WindowInput, CtrlAndTheWheelPinchWithTwoFingersThatSpreadApart) {
    SDL_SetModState(KMOD_LCTRL);
    auto wheel = [&](float steps) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = static_cast<Sint32>(steps);
        e.wheel.preciseY = steps;
        push(e);
        frame();
    };
    wheel(1);
    ASSERT_EQ(eng::Input::touchCount(), 2);
    const float before = eng::Input::getTouch(1).position.x - eng::Input::getTouch(0).position.x;
    wheel(3);
    ASSERT_EQ(eng::Input::touchCount(), 2);
    const float after = eng::Input::getTouch(1).position.x - eng::Input::getTouch(0).position.x;
    EXPECT_GT(after, before);
    // SDL keeps the modifier state for the whole process, so it is cleared here rather than left
    // to later tests.
    SDL_SetModState(KMOD_NONE);
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_LCTRL;
    push(up);
    frame();
    // A lifted finger is still listed, as ended, in the frame it lifts; the second frame sees the
    // empty list.
    frame();
    EXPECT_EQ(eng::Input::touchCount(), 0);
}

}  // namespace
