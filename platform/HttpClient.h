#pragma once
// HTTP client on libcurl's multi interface. The transfers run on the client's own thread, which
// drives the multi handle and sleeps in curl_multi_poll between events, so a download moves at the
// network's speed whatever the frame rate. The main thread sees a request end at poll(), which the
// frame loop calls once per frame: done, status, headers and the completion handler all change
// there, so a routine sees a request finish between frames. Only body handlers run on the
// transfer thread (see setBodyHandler). A request is a plain object that callers (routines) poll
// with isDone().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HttpClient;

class HttpRequest {
public:
    enum class Method { Get, Head };

    // Receives each piece of the body as it arrives. Returning false aborts the transfer,
    // which then ends with isNetworkError() and error() "aborted by body handler".
    using BodyHandler = std::function<bool(const char* data, std::size_t size)>;

    HttpRequest(Method method, std::string url);

    static std::shared_ptr<HttpRequest> get(std::string url);
    static std::shared_ptr<HttpRequest> head(std::string url);

    // Set up before send(); both throw std::logic_error once the request was sent.
    // setHeader throws std::invalid_argument for an empty name, or a name or value that
    // would break the header line (CR, LF, NUL; ':' in the name). An empty value is sent as
    // an empty header.
    void setHeader(const std::string& name, const std::string& value);
    // Without a handler, the body collects in text(). An answer with status 400 or above never
    // reaches the handler, so a download never writes an error page into its file. The handler
    // runs on the client's transfer thread, as the bytes arrive: whatever it shares with the main
    // thread must be safe to share (a file it alone writes, atomic counters). It may call abort()
    // on its request and read contentLength(), status() and bytesReceived(); nothing else of the
    // client. Once abort() has returned on the main thread the handler is not called again. An
    // exception from it fails the request (network error).
    void setBodyHandler(BodyHandler handler);
    // Called once when the request ends, whatever the outcome (after the state below is final),
    // on the main thread: inside HttpClient::poll(), abort() or the client's destructor.
    void setCompletionHandler(std::function<void(const HttpRequest&)> handler);
    // How much curl hands to the body handler at most per call (curl's receive buffer).
    void setReceiveBufferSize(std::size_t bytes);
    std::size_t receiveBufferSize() const { return receiveBufferSize_; }
    // A limit on the whole request, from sending to the last byte; the request then ends with a
    // network error. Zero (the default): none, only the client's limits apply.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return timeout_; }

    const std::string& url() const { return url_; }
    Method method() const { return method_; }
    const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return requestHeaders_; }

    // State, readable at any time on the main thread. status(), contentLength() and
    // bytesReceived() follow the transfer as it runs; the rest changes only inside poll().
    bool isSent() const { return sent_; }
    bool isDone() const { return done_; }
    // No answer (refused, name lookup, TLS, reset, aborted, malformed answer).
    bool isNetworkError() const { return networkError_; }
    // An answer with a status of 400 or above.
    bool isHttpError() const { return done_ && !networkError_ && status_ >= 400; }
    bool failed() const { return isNetworkError() || isHttpError(); }
    // Status of the final answer (0 while none arrived); it may be set on a network error
    // too, when the connection broke after the status line.
    long status() const { return status_.load(); }
    // Human-readable reason of a failure ("HTTP 404", curl's message, "aborted"); empty otherwise.
    const std::string& error() const { return error_; }
    // Response header by name, case-insensitive; empty when absent. Headers of the final
    // answer only (after redirects); in flight, those of the last poll().
    std::string responseHeader(const std::string& name) const;
    bool hasResponseHeader(const std::string& name) const;
    const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
    // Body bytes received so far, including those of an error answer the handler did not get.
    std::uint64_t bytesReceived() const { return bytesReceived_.load(); }
    // Content-Length of the final answer, or -1 when the server did not give one; known once
    // the headers arrived, so it can drive a progress display.
    std::int64_t contentLength() const { return contentLength_.load(); }
    // Body as text, when no body handler was set; complete once the request is done.
    const std::string& text() const { return body_; }

    // Ends the transfer at once; the request is then done with a network error "aborted" and
    // the body handler is not called again (a call in progress on the transfer thread is waited
    // for). Harmless on a finished request; a request aborted before send() stays done and send()
    // leaves it alone. Safe after the client is gone. From a body handler it ends the transfer
    // with "aborted" too, and the request is done at the next poll().
    void abort();

private:
    friend class HttpClient;
    Method method_;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    BodyHandler bodyHandler_;
    std::function<void(const HttpRequest&)> completionHandler_;
    std::size_t receiveBufferSize_ = 0;  // 0: curl's default
    std::chrono::milliseconds timeout_{0};

    bool sent_ = false;
    bool done_ = false;
    bool networkError_ = false;
    std::atomic<long> status_{0};
    std::string error_;
    std::map<std::string, std::string> responseHeaders_;  // keys lower-case
    std::atomic<std::uint64_t> bytesReceived_{0};
    std::atomic<std::int64_t> contentLength_{-1};
    std::atomic<bool> abortRequested_{false};  // abort() called on the transfer thread
    std::string body_;

    HttpClient* client_ = nullptr;  // set while in flight

    void complete(bool networkError, std::string error);
};

class HttpClient {
public:
    // Limits every transfer of the client is held to. The defaults are what a phone's network
    // stack does: a server that accepts the connection and then sends nothing (or next to
    // nothing) does not keep a request open for ever. Tests shorten them.
    struct Limits {
        std::chrono::milliseconds connectTimeout{30'000};
        // A transfer that moves fewer than lowSpeedBytesPerSecond on average for lowSpeedTime
        // (whole seconds) ends with a network error; waiting for an answer counts as 0 bytes/s.
        // The default ends a server that drips a few bytes at a time within half a minute, well
        // above what any working connection delivers.
        long lowSpeedBytesPerSecond = 1024;
        std::chrono::seconds lowSpeedTime{30};
        // The whole-request limit of the connectivity probe (see HttpRequest::setTimeout), so that
        // a probe page trickling in above the low-speed limit still ends in "offline".
        std::chrono::milliseconds probeTimeout{30'000};
    };

    HttpClient();
    ~HttpClient();  // aborts every transfer still in flight and joins the transfer thread
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // For requests sent from now on (main thread). Throws std::invalid_argument for a negative
    // value or a low-speed time under one second while the low-speed limit is on.
    void setLimits(const Limits& limits);
    const Limits& limits() const;

    // Starts the transfer (main thread). The client keeps the request alive until it is done.
    // Throws std::invalid_argument for a null request, std::logic_error for one already sent or
    // when called from a body handler (the transfer thread).
    void send(std::shared_ptr<HttpRequest> request);
    // Hands what the transfer thread finished to the main thread: completes finished requests
    // (status, headers, body, completion handler) and brings the headers of the others up to
    // date. Never blocks on the network.
    void poll();
    // Requests sent and not yet done (as the main thread sees them).
    std::size_t inFlight() const;
    // Those requests themselves (main thread), for a watcher that tells a moving download from a
    // stalled one by their bytesReceived().
    std::vector<const HttpRequest*> inFlightRequests() const;

    // The client of the running app (set by whoever owns it), for code that has no engine handy.
    static HttpClient* current();
    static void setCurrent(HttpClient* client);

private:
    friend class HttpRequest;
    struct Transfer;
    struct Impl;
    void cancel(HttpRequest& request, const std::string& reason);
    void complete(Transfer& transfer, int curlCode);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
