#pragma once
// Streams a response body into a file through the caller's buffer, so that no download is held
// in memory. The bytes go to a temporary file beside the target, which takes the target's name
// only when its download judges the body whole (commit()); a run killed mid-download therefore
// never leaves a file that later counts as complete. An older file of the target's name stays
// until then: the download that judges the body not whole removes it, while a run that quits
// or is killed mid-download keeps it for the next start.
//
// Threads: the body arrives on the HTTP client's transfer thread (ReceiveData,
// ReceiveContentLength), while the main thread reads the progress and may cancel at any moment;
// the counters and the flag are atomic and the file is reached under one lock, so a cancel never
// meets a write half done. CompleteContent and commit run on the main thread, once the request
// is done.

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
    // The body has ended: the file is closed. Whether it is whole is the download's verdict.
    void CompleteContent();
    // The download judged the body whole: the file takes its name, replacing an older one.
    // False (and no file left) when a write or the rename failed.
    bool commit();
    // The hidden file the body is written to until commit() gives it the target's name.
    const std::string& partPath() const { return partPath_; }
    // No bytes stay in memory.
    const std::uint8_t* GetData() const { return nullptr; }
    // Stops writing and deletes what this download wrote (the temporary file, or the file it put
    // in place); an older file of the name is left to the download's verdict. Harmless twice.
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
