/*
 * Fetches the probe page once and hands the outcome to the callback as a single bool, and shows
 * the dialog whose button loads the current scene again.
 */
#include "content/ConnectivityTest.h"

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "platform/NativeDialog.h"

eng::Routine ConnectivityTest::run(std::function<void(bool)> onResult) {
    auto probe = platform::HttpRequest::get(Const::probeUrl);
    // Besides the client's low-speed limit, a whole-request limit: a probe page that trickles in
    // forever must still end in "offline".
    probe->setTimeout(eng::Engine::current()->http().limits().probeTimeout);
    auto request = eng::sendWebRequest(std::move(probe));
    // Must stand before the co_await: if the routine is destroyed while suspended there, this
    // destructor still runs but the lines below do not.
    eng::AbortUnlessDone abortIfStopped(request);
    co_await request;
    const bool online = !request->failed();
    if (online)
        spdlog::info("connectivity test: online (HTTP {})", request->status());
    else
        spdlog::info("connectivity test: offline ({})", request->error());
    onResult(online);
}

void ConnectivityTest::openNoConnectionDialog() {
    platform::NativeDialog::show("No Internet Connection",
                                 "No Internet connection. Make sure Wi-Fi or cellular data is turned on then try again",
                                 {"Retry"}, [](int) {
                                     // The engine is looked up when the button is pressed, not
                                     // when the dialog opens, since it may be gone by then.
                                     if (auto* engine = eng::Engine::current()) engine->loadScene(engine->sceneName());
                                 });
}
