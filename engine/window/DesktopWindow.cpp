/*
 * Opens an SDL window, shows the rendered frames in it and posts its events to Input. pump drains
 * the event queue, and pointer positions go through toScreen, which relies on the view rectangle
 * and frame size that present stored last. present therefore does more than draw: it decides how
 * the next clicks map onto the frame. Ctrl with the wheel and touchpad gestures share pinchStep
 * and endPinch, which keep a pair of simulated fingers down across several pump calls.
 */
#include "engine/window/DesktopWindow.h"

#include <algorithm>
#include <stdexcept>

#include <SDL.h>

#include "engine/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"

namespace eng {

namespace {

constexpr float PinchStart = 200;  // pixels between the two simulated fingers
constexpr int PinchIdleEnd = 12;   // frames without ctrl + wheel before the fingers lift

// Several SDL keys fold onto one engine key. Key::None tells pump to drop the press; printable
// characters reach the app as SDL_TEXTINPUT instead.
Key keyOf(SDL_Keycode k) {
    switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Back;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    default: return Key::None;
    }
}

}  // namespace

DesktopWindow::DesktopWindow(const std::string& title) {
    // No GL inside SDL either (its window surface would otherwise be backed by one).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    // A portrait window 85 % of the display's height.
    SDL_DisplayMode mode{};
    // This height stands when the display mode can't be read.
    int h = 960;
    // A 1080 pixel high display gives 1080 * 85 / 100 = 918; a 500 pixel one gives 425, which is
    // raised to 480.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h > 0) h = std::max(480, mode.h * 85 / 100);
    // Multiplying before the integer division keeps the aspect ratio from being cut to a whole
    // number. For a 720 by 1280 screen, a height of 918 gives a width of 516.
    const int w = h * Screen::width() / std::max(1, Screen::height());
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        SDL_Quit();
        throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    }
    // SDL's own renderer stays in software: the frame is drawn by our EGL context, and a GL
    // context of SDL's current on the same thread (GLX through glvnd) would keep ours from being
    // made current. Showing the read-back frame is one scaled copy.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl_) {
        SDL_DestroyWindow(window_);
        SDL_Quit();
        throw std::runtime_error(std::string("no window renderer: ") + SDL_GetError());
    }
    // SDL delivers SDL_TEXTINPUT only while text input is on, and pump takes typed text from those
    // events.
    SDL_StartTextInput();
}

// The order matters: the texture belongs to the renderer and the renderer to the window, so each
// goes before its owner.
DesktopWindow::~DesktopWindow() {
    SDL_StopTextInput();
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// With 1000 output pixels across a 500 point window, dpi is 2. If the view starts at pixel 100 and
// is 800 wide, window x 250 becomes pixel 500, then (500 - 100) / 800 = 0.5, which is 360 in a 720
// pixel wide frame. The y axis is flipped at the end. Positions over the bars are not clamped, so
// they come out below 0 or above the frame's size.
Vec2 DesktopWindow::toScreen(int windowX, int windowY) const {
    // Window coordinates (top-left origin, logical points) to frame pixels (lower-left origin).
    int outW = 0, outH = 0, winW = 0, winH = 0;
    SDL_GetRendererOutputSize(sdl_, &outW, &outH);
    SDL_GetWindowSize(window_, &winW, &winH);
    const float dpi = winW > 0 ? static_cast<float>(outW) / static_cast<float>(winW) : 1.0f;
    const float x = (static_cast<float>(windowX) * dpi - static_cast<float>(viewX_)) / static_cast<float>(viewW_);
    const float y = (static_cast<float>(windowY) * dpi - static_cast<float>(viewY_)) / static_cast<float>(viewH_);
    return {x * static_cast<float>(frameW_), (1 - y) * static_cast<float>(frameH_)};
}

// The first step puts both fingers down and ignores amount; later steps move them. One wheel notch
// of 1 widens the distance from 200 to 220, which is 110 to each side of the centre. The centre is
// taken once at the start, so moving the mouse during the pinch doesn't shift it.
void DesktopWindow::pinchStep(float amount) {
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (!pinching_) {
        pinching_ = true;
        pinchDistance_ = PinchStart;
        pinchCenter_ = toScreen(mx, my);
        // Fingers 1 and 2 keep clear of the mouse, which is finger 0. The final false marks them
        // as raw touches that raise no pointer events.
        Input::post(
            InputEvent::pointer(InputEvent::Type::PointerDown, 1, pinchCenter_ - Vec2{pinchDistance_ / 2, 0}, false));
        Input::post(
            InputEvent::pointer(InputEvent::Type::PointerDown, 2, pinchCenter_ + Vec2{pinchDistance_ / 2, 0}, false));
        return;
    }
    // The floor of 20 also catches strongly negative amounts: at -10 the factor is already 0, and
    // without the floor the fingers would meet or swap sides.
    pinchDistance_ = std::max(20.0f, pinchDistance_ * (1 + 0.1f * amount));
    Input::post(
        InputEvent::pointer(InputEvent::Type::PointerMove, 1, pinchCenter_ - Vec2{pinchDistance_ / 2, 0}, false));
    Input::post(
        InputEvent::pointer(InputEvent::Type::PointerMove, 2, pinchCenter_ + Vec2{pinchDistance_ / 2, 0}, false));
}

// Both the ctrl release and the idle count in pump can end a pinch, so a call without one under
// way does nothing. The fingers lift where they last were.
void DesktopWindow::endPinch() {
    if (!pinching_) return;
    pinching_ = false;
    Input::post(InputEvent::pointer(InputEvent::Type::PointerUp, 1, pinchCenter_ - Vec2{pinchDistance_ / 2, 0}, false));
    Input::post(InputEvent::pointer(InputEvent::Type::PointerUp, 2, pinchCenter_ + Vec2{pinchDistance_ / 2, 0}, false));
}

// Meant to run once per frame, because the idle count below counts calls. A quit event doesn't
// stop the loop; the remaining events are still posted before false is returned.
bool DesktopWindow::pump() {
    bool open = true;
    bool pinchedThisFrame = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: open = false; break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can synthesise mouse events from touches; those presses carry SDL_TOUCH_MOUSEID
            // and are ignored here. Moves and releases are posted only after an accepted press, so
            // they need no such test.
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = true;
                Input::post(InputEvent::pointer(InputEvent::Type::PointerDown, 0, toScreen(e.button.x, e.button.y)));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_)
                Input::post(InputEvent::pointer(InputEvent::Type::PointerMove, 0, toScreen(e.motion.x, e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                Input::post(InputEvent::pointer(InputEvent::Type::PointerUp, 0, toScreen(e.button.x, e.button.y)));
            }
            break;
        case SDL_MOUSEWHEEL: {
            // The integer step stands in when the precise value is 0.
            const float dy = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            if (SDL_GetModState() & KMOD_CTRL) {
                pinchStep(dy);
                pinchedThisFrame = true;
            } else {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                InputEvent w;
                w.type = InputEvent::Type::Wheel;
                w.position = toScreen(mx, my);
                w.wheelDelta = {e.wheel.preciseX, dy};
                Input::post(w);
            }
            break;
        }
        case SDL_MULTIGESTURE:
            // A touchpad pinch: its distance change drives the same two simulated fingers.
            if (e.mgesture.numFingers >= 2 && e.mgesture.dDist != 0) {
                // The factor brings the gesture's small distance change to the scale of wheel
                // steps: 0.05 becomes 1, a 10 % change in finger distance.
                pinchStep(e.mgesture.dDist * 20);
                pinchedThisFrame = true;
            }
            break;
        case SDL_KEYDOWN: {
            const Key k = keyOf(e.key.keysym.sym);
            if (k != Key::None) {
                InputEvent ke;
                ke.type = InputEvent::Type::KeyDown;
                ke.key = k;
                Input::post(ke);
            }
            break;
        }
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) endPinch();
            break;
        case SDL_TEXTINPUT: {
            InputEvent te;
            te.type = InputEvent::Type::Text;
            te.text = e.text.text;
            Input::post(te);
            break;
        }
        default: break;
        }
    }
    // Wheel steps have no closing event, so silence ends the pinch. A step sets the count to 0,
    // the next 12 calls without one keep the fingers down, and the 13th lifts them.
    if (pinching_) {
        pinchIdleFrames_ = pinchedThisFrame ? 0 : pinchIdleFrames_ + 1;
        if (pinchIdleFrames_ > PinchIdleEnd) endPinch();
    }
    return open;
}

void DesktopWindow::present(Renderer& renderer) {
    // There is no frame to show yet.
    if (renderer.width() <= 0) return;
    renderer.readPixels(frame_);
    frameW_ = renderer.width();
    frameH_ = renderer.height();
    // The texture is kept between frames and remade when the frame size changes, or when an
    // earlier attempt to create it failed.
    if (!texture_ || textureW_ != frameW_ || textureH_ != frameH_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frameW_, frameH_);
        textureW_ = frameW_;
        textureH_ = frameH_;
    }
    if (!texture_) return;
    // The row pitch is in bytes, four for each RGBA pixel.
    SDL_UpdateTexture(texture_, nullptr, frame_.data(), frameW_ * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(sdl_, &outW, &outH);
    // The smaller ratio makes the whole frame fit. A 720 by 1280 frame in a 1000 by 1280 output
    // gets min(1.39, 1) = 1, so it stays 720 wide with a bar of 140 pixels on either side.
    const float scale = std::min(static_cast<float>(outW) / static_cast<float>(frameW_),
                                 static_cast<float>(outH) / static_cast<float>(frameH_));
    // toScreen divides by these two, so they must never reach 0, even in a tiny window.
    viewW_ = std::max(1, static_cast<int>(static_cast<float>(frameW_) * scale));
    viewH_ = std::max(1, static_cast<int>(static_cast<float>(frameH_) * scale));
    viewX_ = (outW - viewW_) / 2;
    viewY_ = (outH - viewH_) / 2;
    SDL_SetRenderDrawColor(sdl_, 12, 10, 20, 255);
    SDL_RenderClear(sdl_);
    const SDL_Rect dst{viewX_, viewY_, viewW_, viewH_};
    SDL_RenderCopy(sdl_, texture_, nullptr, &dst);
    SDL_RenderPresent(sdl_);
}

}  // namespace eng
