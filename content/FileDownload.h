#pragma once
// The one way a file is downloaded. A download makes the standard request (unless its caller
// prepared one), attaches a ToFileDownloadHandler that writes to a hidden temporary file beside
// the target, sends, waits (for the request, or through the caller's progress routine), aborts a
// request that is still running when the wait ends, and then decides success the same way for
// every caller: the final answer a 2xx one, no transfer error, and a body of the length that was
// announced (the answer's Content-Length, else the caller's size probe). A body whose length
// nobody announced counts only when its framing marks its end (chunked): one that just stops
// with the connection cannot be told from a cut one. Only a whole body takes the target's name.
// A download that ends unsuccessfully deletes its file and any older copy of it; one stopped
// with its owner (the app quitting) leaves an older copy where it was.
//
//   FileDownload download(url, path);
//   download.onStart = [this](auto& handler, auto&) { dh = handler; };
//   co_await download.run();
//   if (download.succeeded()) ...
//
// The object lives in the awaiting routine's frame; run() is awaited in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/ToFileDownloadHandler.h"
#include "engine/Routine.h"
#include "platform/HttpClient.h"

class FileDownload {
public:
    using Request = std::shared_ptr<platform::HttpRequest>;
    using Handler = std::shared_ptr<ToFileDownloadHandler>;

    // A null request means the standard one for url; a null buffer a new 65,536-byte one.
    FileDownload(std::string url, std::string path, Request request = {}, DownloadBuffer buffer = {});

    // Told once the handler is made and attached, before the request is sent: a caller that
    // tracks its download in flight keeps the handler and the request here.
    std::function<void(const Handler&, const Request&)> onStart;
    // The wait while the body arrives; the request alone when unset.
    std::function<eng::Routine(Request)> waitWith;
    // The body length the caller's size probe announced, when it ran one (set during the wait);
    // it judges a body whose answer carried no Content-Length.
    std::optional<std::uint64_t> probedLength;
    // Judges a whole body before it takes the target's name (given the temporary file's path):
    // an empty answer accepts it, any other text is why it is refused. A refused body is a failed
    // download like any other.
    std::function<std::string(const std::string& partPath)> check;
    // A failed download leaves an older copy of the target where it was (a cache that must stay
    // usable until a good copy comes), instead of deleting it.
    bool keepOlderOnFailure = false;

    eng::Routine run();

    bool succeeded() const { return succeeded_; }
    const std::string& url() const { return url_; }
    const std::string& path() const { return path_; }
    const Handler& handler() const { return handler_; }
    const Request& request() const { return request_; }

    // The size probe: a HEAD request for url. With response headers, onAnswer gets the
    // "Content-Length" value (nullopt without one); without any (no connection), the log says
    // "response header is null" and onAnswer is not called. The request is released in any case.
    static eng::Routine probeSize(std::string url, std::function<void(std::optional<std::string>)> onAnswer);

private:
    // Why the ended download is not a whole file; empty when it is.
    std::string verdict() const;

    std::string url_, path_;
    Request request_;
    DownloadBuffer buffer_;
    Handler handler_;
    bool succeeded_ = false;
};
