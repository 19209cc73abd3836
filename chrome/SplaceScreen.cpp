/*
 * Starts a routine on creation that waits out ShowSeconds and then destroys the object it runs on.
 */
#include "chrome/SplaceScreen.h"

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"
#include "engine/Scene.h"

void SplaceScreen::awake() { startRoutine(removeLater(), "splash removal"); }

eng::Routine SplaceScreen::removeLater() {
    co_await eng::WaitForSeconds{ShowSeconds};
    spdlog::info("splash screen done");
    scene()->destroy(gameObject());
}
