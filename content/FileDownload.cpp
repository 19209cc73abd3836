#include "content/FileDownload.h"

#include <spdlog/spdlog.h>

#include "content/DownloadRequest.h"
#include "engine/WebRequest.h"

FileDownload::FileDownload(std::string url, std::string path, Request request, DownloadBuffer buffer)
    : url_(std::move(url)), path_(std::move(path)), request_(std::move(request)), buffer_(std::move(buffer)) {
    if (!request_) request_ = DownloadRequest::standard(url_);
    if (!buffer_) buffer_ = newDownloadBuffer();
}

eng::Routine FileDownload::run() {
    handler_ = std::make_shared<ToFileDownloadHandler>(buffer_, path_);
    ToFileDownloadHandler::attach(handler_, *request_);
    if (onStart) onStart(handler_, request_);
    eng::sendWebRequest(request_);
    // Stopped while waiting (its owner destroyed), the request is aborted and the handler, dropped
    // with this frame, deletes the temporary file.
    eng::AbortUnlessDone abortIfStopped(request_);
    if (waitWith)
        co_await waitWith(request_);
    else
        co_await request_;

    request_->abort();  // a wait that ended first (the user left) abandons the download
    succeeded_ = !request_->failed() && handler_->isComplete();
    if (!succeeded_) {
        spdlog::warn("download of {} failed: {}", url_,
                     request_->error().empty() ? std::string("not written") : request_->error());
        handler_->Cancel();
    }
}

eng::Routine FileDownload::probeSize(std::string url, std::function<void(std::optional<std::string>)> onAnswer) {
    auto head = eng::sendWebRequest(platform::HttpRequest::head(url));
    eng::AbortUnlessDone release(head);
    co_await head;
    if (head->isNetworkError()) {
        spdlog::error("response header is null ({}: {})", url, head->error());
        co_return;
    }
    onAnswer(head->hasResponseHeader("Content-Length") ? std::optional(head->responseHeader("Content-Length"))
                                                       : std::nullopt);
}
