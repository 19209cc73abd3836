#pragma once
// HTTP client on libcurl's multi interface. One client lives on the main thread; the frame loop
// calls poll() once per frame, which moves every transfer forward without blocking and completes
// the finished ones. A request is a plain object that callers (routines) poll with isDone().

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
    // runs inside HttpClient::poll(); an exception from it fails the request (network error).
    void setBodyHandler(BodyHandler handler);
    // Called once when the request ends, whatever the outcome (after the state below is final).
    void setCompletionHandler(std::function<void(const HttpRequest&)> handler);
    // How much curl hands to the body handler at most per call (curl's receive buffer).
    void setReceiveBufferSize(std::size_t bytes);
    std::size_t receiveBufferSize() const { return receiveBufferSize_; }

    const std::string& url() const { return url_; }
    Method method() const { return method_; }
    const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return requestHeaders_; }

    // State, readable at any time on the main thread.
    bool isSent() const { return sent_; }
    bool isDone() const { return done_; }
    // No answer (refused, name lookup, TLS, reset, aborted, malformed answer).
    bool isNetworkError() const { return networkError_; }
    // An answer with a status of 400 or above.
    bool isHttpError() const { return done_ && !networkError_ && status_ >= 400; }
    bool failed() const { return isNetworkError() || isHttpError(); }
    // Status of the final answer (0 while none arrived); it may be set on a network error
    // too, when the connection broke after the status line.
    long status() const { return status_; }
    // Human-readable reason of a failure ("HTTP 404", curl's message, "aborted"); empty otherwise.
    const std::string& error() const { return error_; }
    // Response header by name, case-insensitive; empty when absent. Headers of the final
    // answer only (after redirects).
    std::string responseHeader(const std::string& name) const;
    bool hasResponseHeader(const std::string& name) const;
    const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
    // Body bytes received so far, including those of an error answer the handler did not get.
    std::uint64_t bytesReceived() const { return bytesReceived_; }
    // Content-Length of the final answer, or -1 when the server did not give one; known once
    // the headers arrived, so it can drive a progress display.
    std::int64_t contentLength() const { return contentLength_; }
    // Body as text, when no body handler was set.
    const std::string& text() const { return body_; }

    // Ends the transfer at once; the request is then done with a network error "aborted" and
    // the body handler is not called again. Harmless on a finished request; a request aborted
    // before send() stays done and send() leaves it alone. Safe after the client is gone.
    void abort();

private:
    friend class HttpClient;
    Method method_;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    BodyHandler bodyHandler_;
    std::function<void(const HttpRequest&)> completionHandler_;
    std::size_t receiveBufferSize_ = 0;  // 0: curl's default

    bool sent_ = false;
    bool done_ = false;
    bool networkError_ = false;
    long status_ = 0;
    std::string error_;
    std::map<std::string, std::string> responseHeaders_;  // keys lower-case
    std::uint64_t bytesReceived_ = 0;
    std::int64_t contentLength_ = -1;
    std::string body_;

    HttpClient* client_ = nullptr;  // set while in flight
    void* easy_ = nullptr;          // CURL* while in flight

    void complete(bool networkError, std::string error);
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();  // aborts every transfer still in flight
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the transfer. The client keeps the request alive until it is done. Throws
    // std::invalid_argument for a null request and std::logic_error for one already sent.
    // May be called from a body handler; the transfer then starts on the next poll().
    void send(std::shared_ptr<HttpRequest> request);
    // Moves every transfer forward without blocking; completes finished ones. A call from
    // inside a body handler does nothing.
    void poll();
    // Requests sent and not yet done.
    std::size_t inFlight() const;

    // The client of the running app (set by whoever owns it), for code that has no engine handy.
    static HttpClient* current();
    static void setCurrent(HttpClient* client);

private:
    friend class HttpRequest;
    struct Transfer;
    void cancel(HttpRequest& request, const std::string& reason);
    void finish(void* easy, int curlCode);
    void flushDeferred();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
