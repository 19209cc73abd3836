#pragma once
// The desktop window: shows the rendered frame scaled to fit (letterboxed, aspect kept) and
// turns the mouse and keyboard into the app's input. The mouse is finger 0; ctrl + wheel, or a
// touchpad pinch, makes two raw touches that pinch about the pointer; Escape is the back key;
// typed text and editing keys go to the focused input field.
//
// The frame is the renderer's offscreen target read back each frame, so the window shows
// exactly what headless runs, screenshots and recordings see.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

class Renderer;

class DesktopWindow {
public:
    explicit DesktopWindow(const std::string& title);  // throws std::runtime_error
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Turns the window's events into input for the next frame; false once the user closed it.
    bool pump();
    // Shows the renderer's last frame.
    void present(Renderer& renderer);

private:
    Vec2 toScreen(int windowX, int windowY) const;
    void pinchStep(float amount);
    void endPinch();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0, textureH_ = 0;
    std::vector<std::uint8_t> frame_;
    // Where the frame sits in the window (pixels) and the frame's own size.
    int viewX_ = 0, viewY_ = 0, viewW_ = 1, viewH_ = 1, frameW_ = 720, frameH_ = 1280;
    bool mouseDown_ = false;
    bool pinching_ = false;
    float pinchDistance_ = 0;
    Vec2 pinchCenter_{};
    int pinchIdleFrames_ = 0;
};

}  // namespace eng
