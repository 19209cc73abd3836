#pragma once
// Web requests from routines: send through the running engine's HTTP client, and abort on the
// way out if the routine ends (or is stopped) before the transfer has finished.

#include <memory>

#include "engine/Engine.h"
#include "platform/HttpClient.h"

namespace eng {

inline std::shared_ptr<platform::HttpRequest> sendWebRequest(std::shared_ptr<platform::HttpRequest> request) {
    Engine::current()->http().send(request);
    return request;
}

class AbortUnlessDone {
public:
    explicit AbortUnlessDone(std::shared_ptr<platform::HttpRequest> r) : request_(std::move(r)) {}
    ~AbortUnlessDone() {
        if (request_ && !request_->isDone()) request_->abort();
    }
    AbortUnlessDone(const AbortUnlessDone&) = delete;
    AbortUnlessDone& operator=(const AbortUnlessDone&) = delete;

private:
    std::shared_ptr<platform::HttpRequest> request_;
};

}  // namespace eng
