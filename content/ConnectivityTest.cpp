#include "content/ConnectivityTest.h"

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "engine/WebRequest.h"

eng::Routine ConnectivityTest::run(std::function<void(bool)> onResult) {
    auto request = eng::sendWebRequest(platform::HttpRequest::get(Const::probeUrl));
    eng::AbortUnlessDone abortIfStopped(request);
    co_await request;
    const bool online = !request->failed();
    if (online)
        spdlog::info("connectivity test: online (HTTP {})", request->status());
    else
        spdlog::info("connectivity test: offline ({})", request->error());
    onResult(online);
}
