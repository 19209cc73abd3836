#pragma once
// The standard download request: a GET that asks every cache on the way for a fresh copy.

#include <memory>
#include <string>

#include "platform/HttpClient.h"

class DownloadRequest {
public:
    static std::shared_ptr<platform::HttpRequest> standard(const std::string& url) {
        auto request = platform::HttpRequest::get(url);
        request->setHeader("Cache-Control", "max-age=0, no-cache, no-store");
        request->setHeader("Pragma", "no-cache");
        return request;
    }
};
