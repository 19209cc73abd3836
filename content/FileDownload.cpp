#include "content/FileDownload.h"

#include <cctype>
#include <filesystem>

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
    std::string failure = verdict();
    if (failure.empty() && check) {
        handler_->CompleteContent();
        failure = check(handler_->partPath());
    }
    if (failure.empty() && !handler_->commit()) failure = "not written";
    succeeded_ = failure.empty();
    if (!succeeded_) {
        spdlog::warn("download of {} failed: {}", url_, failure);
        handler_->Cancel();
        // The answer did not bring the file: an older copy is not taken for it either, unless
        // the caller keeps its older copy until a good one comes.
        std::error_code ec;
        if (!keepOlderOnFailure) std::filesystem::remove(path_, ec);
    }
}

std::string FileDownload::verdict() const {
    if (request_->isNetworkError()) return request_->error();
    const long status = request_->status();
    if (status < 200 || status > 299) return "HTTP " + std::to_string(status) + " is not a file";
    if (handler_->canceled) return "cancelled";
    // The answer's own length replaces the probed one; a negative contentLength() means it had
    // none. With 5000 probed, 4096 in the answer and 4096 received, the file is whole; with 4000
    // received the reason reads "4000 bytes of the 4096 announced".
    std::optional<std::uint64_t> announced = probedLength;
    if (request_->contentLength() >= 0) announced = static_cast<std::uint64_t>(request_->contentLength());
    const auto received = static_cast<std::uint64_t>(handler_->received);
    if (announced) {
        if (received != *announced)
            return std::to_string(received) + " bytes of the " + std::to_string(*announced) + " announced";
        return {};
    }
    std::string encoding = request_->responseHeader("Transfer-Encoding");
    // Lowered first so that "Chunked" is recognised as well.
    for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (encoding.find("chunked") == std::string::npos)
        return "no length announced, so a body cut off cannot be told from a whole one";
    return {};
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
