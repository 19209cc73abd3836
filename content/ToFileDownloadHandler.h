#pragma once
// Streams a response body into a file through the caller's buffer, so that no download is held
// in memory. The bytes go to a temporary file beside the target, which takes the target's name
// only once the download has completed; a run killed mid-download therefore never leaves a file
// that later counts as complete. Any older file of the target's name goes away when the handler
// is made, so a failed download leaves neither the old nor a partial file.
//
// Threads: the body arrives on the HTTP client's transfer thread (ReceiveData,
// ReceiveContentLength), while the main thread reads the progress and may cancel at any moment;
// the counters and the flag are atomic and the file is reached under one lock, so a cancel never
// meets a write half done. CompleteContent runs on the main thread, once the request is done.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

// The buffer a download writes through; 65,536 bytes for every standard download.
using DownloadBuffer = std::shared_ptr<std::vector<std::uint8_t>>;
constexpr std::size_t kDownloadBufferSize = 65536;
DownloadBuffer newDownloadBuffer();

class ToFileDownloadHandler {
public:
    ToFileDownloadHandler(DownloadBuffer buffer, std::string filepath);
    ~ToFileDownloadHandler();
    ToFileDownloadHandler(const ToFileDownloadHandler&) = delete;
    ToFileDownloadHandler& operator=(const ToFileDownloadHandler&) = delete;

    // Connects a handler to a request before it is sent: the body, its length and the end. The
    // request holds the handler weakly; a handler dropped early just stops receiving.
    static void attach(const std::shared_ptr<ToFileDownloadHandler>& handler, platform::HttpRequest& request);

    // Appends a piece of the body; false (which stops the download) for an empty piece or a
    // failed write.
    bool ReceiveData(const std::uint8_t* data, std::int64_t dataLength);
    void ReceiveContentLength(std::int64_t contentLength);
    // 0 until a length was announced, then received / expected.
    float GetProgress() const;
    float getProgressToDownload() const { return GetProgress(); }
    // The download succeeded: the file takes its name.
    void CompleteContent();
    // No bytes stay in memory.
    const std::uint8_t* GetData() const { return nullptr; }
    // Stops writing and deletes the file (partial or whole); harmless when it is already gone.
    void Cancel();

    std::atomic<std::int64_t> expected{-1};
    std::atomic<std::int64_t> received{0};
    std::string filepath;
    std::atomic<bool> canceled{false};

    bool isComplete() const { return complete_.load(); }

private:
    void closeFile();  // with mutex_ held
    DownloadBuffer buffer_;
    std::string partPath_;
    std::mutex mutex_;  // guards the file and writeFailed_
    std::FILE* fileStream_ = nullptr;
    std::atomic<bool> complete_{false};
    bool writeFailed_ = false;
};
