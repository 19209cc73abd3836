#include "platform/Clipboard.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace platform {

bool Clipboard::setText(const std::string& text) {
    state().text = text;
    // Only a window's video system has a clipboard to hand the text to.
    const bool system = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
    spdlog::info("clipboard{}: \"{}\"", system ? "" : " (kept in the app)", text);
    return system;
}

}  // namespace platform
