#include "engine/Screen.h"

#include <SDL.h>

namespace eng {

void Screen::setSleepTimeout(int t) {
    state().sleepTimeout = t;
    // The window keeps the desktop awake the way a phone keeps its screen on.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (t == NeverSleep)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
}

}  // namespace eng
