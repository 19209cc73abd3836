/*
 * Writes a response body to a temporary file and moves it to its final name on request. The calls
 * follow one order: attach before the request is sent, ReceiveData for the pieces, CompleteContent
 * to close the file, then commit to rename it or Cancel to delete it. A failure to create, write
 * or close the file is kept in writeFailed_, and commit refuses on it.
 */
#include "content/ToFileDownloadHandler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

DownloadBuffer newDownloadBuffer() { return std::make_shared<std::vector<std::uint8_t>>(kDownloadBufferSize); }

ToFileDownloadHandler::ToFileDownloadHandler(DownloadBuffer buffer, std::string path)
    : filepath(std::move(path)), buffer_(std::move(buffer)) {
    // A file in the same folder can take the target's name by a plain rename, with no copying
    // between file systems.
    partPath_ = platform::temporarySibling(filepath).string();
    fileStream_ = std::fopen(partPath_.c_str(), "wb");
    if (!fileStream_) {
        spdlog::error("download file {} cannot be created: {}", partPath_, std::strerror(errno));
        // The constructor does not throw; the failure shows when ReceiveData or commit returns
        // false.
        writeFailed_ = true;
        return;
    }
    // Writes are gathered in the caller's buffer and reach the file a buffer at a time.
    if (buffer_ && !buffer_->empty())
        std::setvbuf(fileStream_, reinterpret_cast<char*>(buffer_->data()), _IOFBF, buffer_->size());
}

// The file is closed in the body, while buffer_ still exists, because fclose flushes the bytes
// gathered there.
ToFileDownloadHandler::~ToFileDownloadHandler() {
    if (!complete_) {
        std::lock_guard lock(mutex_);
        closeFile();
        std::error_code ec;
        fs::remove(partPath_, ec);
    }
}

void ToFileDownloadHandler::attach(const std::shared_ptr<ToFileDownloadHandler>& handler,
                                   platform::HttpRequest& request) {
    request.setReceiveBufferSize(handler->buffer_ ? handler->buffer_->size() : kDownloadBufferSize);
    std::weak_ptr<ToFileDownloadHandler> weak = handler;
    platform::HttpRequest* r = &request;  // the request owns this callback, so it outlives it
    request.setBodyHandler([weak, r](const char* data, std::size_t size) {
        auto h = weak.lock();
        if (!h) return false;
        // expected starts at -1, so the length is taken over once, with the first piece that finds
        // it known.
        if (h->expected < 0 && r->contentLength() >= 0) h->ReceiveContentLength(r->contentLength());
        return h->ReceiveData(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::int64_t>(size));
    });
    request.setCompletionHandler([weak](const platform::HttpRequest&) {
        if (auto h = weak.lock()) h->CompleteContent();
    });
}

bool ToFileDownloadHandler::ReceiveData(const std::uint8_t* data, std::int64_t dataLength) {
    if (!data || dataLength < 1) return false;
    received += dataLength;
    std::lock_guard lock(mutex_);
    // After a cancel the stream is closed and null, so late pieces are dropped before the write;
    // true means that this is not reported as a failure.
    if (canceled) return true;
    // writeFailed_ is tested first because fileStream_ is null when the file could not be created.
    if (writeFailed_ || std::fwrite(data, 1, static_cast<std::size_t>(dataLength), fileStream_) !=
                            static_cast<std::size_t>(dataLength)) {
        if (!writeFailed_) spdlog::error("download file {} not written: {}", partPath_, std::strerror(errno));
        writeFailed_ = true;
        return false;
    }
    return true;
}

void ToFileDownloadHandler::ReceiveContentLength(std::int64_t contentLength) { expected = contentLength; }

float ToFileDownloadHandler::GetProgress() const {
    // Read once, so that the tests and the division see the same value. 16384 of 65536 bytes gives
    // 0.25; an announced length of 0 gives 1 instead of a division by zero.
    const std::int64_t total = expected;
    if (total < 0) return 0;
    return total == 0 ? 1.0f : static_cast<float>(received) / static_cast<float>(total);
}

void ToFileDownloadHandler::closeFile() {
    if (!fileStream_) return;
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(fileStream_) != 0) writeFailed_ = true;
    fileStream_ = nullptr;
}

void ToFileDownloadHandler::CompleteContent() {
    std::lock_guard lock(mutex_);
    closeFile();
}

bool ToFileDownloadHandler::commit() {
    std::lock_guard lock(mutex_);
    if (complete_) return true;
    if (canceled) return false;
    // Must come before writeFailed_ is read, since closing can still set it.
    closeFile();
    std::error_code ec;
    if (!writeFailed_) fs::rename(partPath_, filepath, ec);
    if (writeFailed_ || ec) {
        spdlog::error("download file {} not completed: {}", filepath, ec ? ec.message() : "write failed");
        fs::remove(partPath_, ec);
        return false;
    }
    complete_ = true;
    return true;
}

void ToFileDownloadHandler::Cancel() {
    std::lock_guard lock(mutex_);  // waits for a write in progress
    canceled = true;
    closeFile();
    std::error_code ec;
    fs::remove(partPath_, ec);
    if (complete_) fs::remove(filepath, ec);
    // commit tests complete_ before canceled; left set, it would report the deleted file as in
    // place.
    complete_ = false;
}
