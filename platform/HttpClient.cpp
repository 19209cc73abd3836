#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/PlatformContext.h"

namespace platform {

namespace {

// The client that web requests go to: the running engine's, in its context.
struct CurrentClient {
    HttpClient* client = nullptr;
};
HttpClient*& currentClient() { return PlatformContext::currentState<CurrentClient>().client; }

constexpr long kMaxRedirects = 32;
constexpr const char* kAllowedProtocols = "http,https";
// How long the transfer thread sleeps at most when curl wants nothing sooner.
constexpr int kIdlePollMs = 1000;

// True on a client's transfer thread: abort() from a body handler only flags the request there.
thread_local bool onTransferThread = false;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Headers that carry credentials; their values never reach the log.
bool isSecretHeader(const std::string& name) {
    const std::string lower = lowerCase(name);
    for (std::string_view word : {"auth", "cookie", "token", "secret", "password", "key", "session"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

// The URL as logged: without "user:password@".
std::string urlForLog(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const auto hostStart = scheme + 3;
    const auto hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const auto at = url.rfind('@', hostEnd);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + "***@" + url.substr(at + 1);
}

const char* methodName(HttpRequest::Method method) { return method == HttpRequest::Method::Head ? "HEAD" : "GET"; }

// -1 for anything but a plain non-negative decimal number.
std::int64_t parseContentLength(std::string_view text) {
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
    return value;
}

bool isHeaderNameChar(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

template <typename T>
void setOption(CURL* easy, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) {
        throw std::runtime_error(std::string("curl option rejected: ") + curl_easy_strerror(code));
    }
}

void initCurlOnce() {
    static const bool ready = [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) {
            throw std::runtime_error(std::string("curl_global_init failed: ") + curl_easy_strerror(code));
        }
        return true;
    }();
    (void)ready;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HttpRequest

HttpRequest::HttpRequest(Method method, std::string url) : method_(method), url_(std::move(url)) {}

std::shared_ptr<HttpRequest> HttpRequest::get(std::string url) {
    return std::make_shared<HttpRequest>(Method::Get, std::move(url));
}

std::shared_ptr<HttpRequest> HttpRequest::head(std::string url) {
    return std::make_shared<HttpRequest>(Method::Head, std::move(url));
}

void HttpRequest::setHeader(const std::string& name, const std::string& value) {
    if (sent_) throw std::logic_error("HttpRequest::setHeader after send: " + name);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isHeaderNameChar)) {
        throw std::invalid_argument("invalid HTTP header name: '" + name + "'");
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw std::invalid_argument("invalid HTTP header value for " + name);
    }
    const std::string lower = lowerCase(name);
    for (auto& [existing, existingValue] : requestHeaders_) {
        if (lowerCase(existing) == lower) {
            existingValue = value;
            return;
        }
    }
    requestHeaders_.emplace_back(name, value);
}

void HttpRequest::setBodyHandler(BodyHandler handler) {
    if (sent_) throw std::logic_error("HttpRequest::setBodyHandler after send: " + url_);
    bodyHandler_ = std::move(handler);
}

std::string HttpRequest::responseHeader(const std::string& name) const {
    const auto it = responseHeaders_.find(lowerCase(name));
    return it == responseHeaders_.end() ? std::string() : it->second;
}

bool HttpRequest::hasResponseHeader(const std::string& name) const {
    return responseHeaders_.count(lowerCase(name)) != 0;
}

void HttpRequest::abort() {
    if (onTransferThread) {
        abortRequested_ = true;  // the transfer thread ends it; the main thread completes it
        return;
    }
    if (done_) return;
    if (client_) {
        client_->cancel(*this, "aborted");  // may release the last owner of *this: return at once
        return;
    }
    complete(true, "aborted");
}

void HttpRequest::complete(bool networkError, std::string error) {
    done_ = true;
    networkError_ = networkError;
    error_ = std::move(error);
    client_ = nullptr;
    if (auto handler = std::move(completionHandler_)) {
        completionHandler_ = nullptr;
        handler(*this);
    }
}

void HttpRequest::setCompletionHandler(std::function<void(const HttpRequest&)> handler) {
    if (sent_) throw std::logic_error("completion handler set after send()");
    completionHandler_ = std::move(handler);
}

void HttpRequest::setReceiveBufferSize(std::size_t bytes) {
    if (sent_) throw std::logic_error("receive buffer size set after send()");
    receiveBufferSize_ = bytes;
}

void HttpRequest::setTimeout(std::chrono::milliseconds timeout) {
    if (sent_) throw std::logic_error("time-out set after send()");
    if (timeout.count() < 0) throw std::invalid_argument("negative request time-out");
    timeout_ = timeout;
}

// ---------------------------------------------------------------------------------------------
// HttpClient
//
// Threads. The transfer thread owns the multi handle and every easy handle in it; it alone calls
// curl_multi_*, except curl_multi_wakeup. The main thread owns the requests' state (done, error,
// headers, text) and runs completion handlers. They meet in Impl's queues under Impl::mutex:
// the main thread queues transfers to add and to remove; the transfer thread queues the ones
// that finished and the ones it let go. A Transfer is destroyed on the main thread only, since
// it holds the request and with it the handlers.

// One easy handle and what curl's callbacks need while it runs.
struct HttpClient::Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Transfer thread only while it runs; the main thread reads them once it finished.
    std::map<std::string, std::string> answerHeaders;  // keys lower-case
    std::string lastHeader;                            // for folded continuation lines
    std::string body;                                  // without a body handler
    std::string failure;                               // why a callback stopped the transfer

    // Set by the main thread's abort, under bodyMutex, so that no body handler call starts after
    // it and none is still running when abort() returns.
    std::mutex bodyMutex;
    std::atomic<bool> aborted{false};

    // The headers of the answer so far, handed to the main thread at each poll().
    std::mutex headersMutex;
    std::map<std::string, std::string> publishedHeaders;
    std::uint64_t publishedVersion = 0;
    std::uint64_t seenVersion = 0;  // main thread

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    bool stopWanted() const { return aborted.load() || request->abortRequested_.load(); }
    void publishHeaders() {
        std::lock_guard lock(headersMutex);
        publishedHeaders = answerHeaders;
        ++publishedVersion;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    Limits limits;
    std::thread worker;

    // Main thread only: sent and not yet done.
    std::unordered_map<HttpRequest*, std::shared_ptr<Transfer>> transfers;

    // Transfer thread only (and the destructor once it joined): the handles in the multi.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> running;

    std::mutex mutex;  // guards the queues and stopping
    bool stopping = false;
    std::vector<std::shared_ptr<Transfer>> toAdd, toRemove;                // main -> transfer thread
    std::vector<std::pair<std::shared_ptr<Transfer>, CURLcode>> finished;  // transfer -> main
    std::vector<std::shared_ptr<Transfer>> released;                       // transfer -> main

    void workerLoop();
};

std::size_t HttpClient::Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    HttpRequest& request = *transfer.request;
    const std::size_t total = size * count;
    if (transfer.stopWanted()) {
        transfer.failure = "aborted";
        return 0;
    }

    auto& headers = transfer.answerHeaders;
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after a redirect, a 1xx, a proxy's CONNECT): forget the last one.
        headers.clear();
        request.contentLength_ = -1;
        transfer.lastHeader.clear();
        const std::string_view rest = trim(line.substr(std::min(line.find(' '), line.size())));
        long status = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), status);
        request.status_ = status;
        return total;
    }

    const std::string_view content = trim(line);
    if (content.empty()) {  // end of the header block (or of the trailers)
        const bool chunked = headers.count("transfer-encoding") != 0;
        const auto length = headers.find("content-length");
        request.contentLength_ = (chunked || length == headers.end()) ? -1 : parseContentLength(length->second);
        transfer.publishHeaders();
        return total;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.lastHeader.empty()) {
        headers[transfer.lastHeader].append(" ").append(content);
        return total;
    }
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return total;  // not a header line; curl judges those

    std::string name = lowerCase(trim(content.substr(0, colon)));
    const std::string value(trim(content.substr(colon + 1)));
    auto [it, inserted] = headers.emplace(name, value);
    if (!inserted) it->second.append(", ").append(value);
    transfer.lastHeader = std::move(name);
    return total;
}

std::size_t HttpClient::Transfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    HttpRequest& request = *transfer.request;
    const std::size_t total = size * count;

    std::lock_guard lock(transfer.bodyMutex);
    if (transfer.stopWanted()) {
        transfer.failure = "aborted";
        return CURL_WRITEFUNC_ERROR;
    }
    request.bytesReceived_ += total;
    if (!request.bodyHandler_) {
        transfer.body.append(data, total);
        return total;
    }
    if (request.status_ >= 400) return total;  // an error page never reaches a download

    bool keepGoing = false;
    try {
        keepGoing = request.bodyHandler_(data, total);
    } catch (const std::exception& e) {
        transfer.failure = std::string("body handler failed: ") + e.what();
        return CURL_WRITEFUNC_ERROR;
    } catch (...) {
        transfer.failure = "body handler failed";
        return CURL_WRITEFUNC_ERROR;
    }
    if (request.abortRequested_) {  // the handler called abort()
        transfer.failure = "aborted";
        return CURL_WRITEFUNC_ERROR;
    }
    if (!keepGoing) {
        transfer.failure = "aborted by body handler";
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

// Lets a transfer that receives nothing notice an abort asked for on the transfer thread.
int HttpClient::Transfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (!transfer.stopWanted()) return 0;
    if (transfer.failure.empty()) transfer.failure = "aborted";
    return 1;
}

void HttpClient::Impl::workerLoop() {
    onTransferThread = true;
    std::vector<std::shared_ptr<Transfer>> adding, removing;
    std::vector<std::pair<std::shared_ptr<Transfer>, CURLcode>> done;
    std::vector<std::shared_ptr<Transfer>> letGo;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            adding.swap(toAdd);
            removing.swap(toRemove);
        }
        for (auto& transfer : adding) {
            const CURLMcode code = curl_multi_add_handle(multi, transfer->easy);
            if (code == CURLM_OK) {
                running.emplace(transfer->easy, std::move(transfer));
            } else {
                transfer->failure = std::string("curl_multi_add_handle: ") + curl_multi_strerror(code);
                done.emplace_back(std::move(transfer), CURLE_OK);
            }
        }
        adding.clear();
        for (auto& transfer : removing) {
            // Aborted on the main thread; it may have finished here meanwhile (and left running).
            if (running.erase(transfer->easy) != 0) curl_multi_remove_handle(multi, transfer->easy);
            letGo.push_back(std::move(transfer));
        }
        removing.clear();

        int active = 0;
        const CURLMcode performed = curl_multi_perform(multi, &active);
        if (performed != CURLM_OK) spdlog::warn("curl_multi_perform: {}", curl_multi_strerror(performed));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;  // *message is gone after remove_handle
            const auto it = running.find(easy);
            if (it == running.end()) continue;
            curl_multi_remove_handle(multi, easy);
            done.emplace_back(std::move(it->second), result);
            running.erase(it);
        }
        if (!done.empty() || !letGo.empty()) {
            std::lock_guard lock(mutex);
            for (auto& entry : done) finished.push_back(std::move(entry));
            for (auto& transfer : letGo) released.push_back(std::move(transfer));
        }
        done.clear();
        letGo.clear();

        // Sleeps until a socket is ready, curl's next time-out, or curl_multi_wakeup.
        const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        if (polled != CURLM_OK) spdlog::warn("curl_multi_poll: {}", curl_multi_strerror(polled));
    }
}

namespace {

void logFinished(const HttpRequest& request) {
    if (request.isNetworkError()) {
        spdlog::debug("HTTP {} {} failed: {}", methodName(request.method()), urlForLog(request.url()), request.error());
    } else {
        spdlog::debug("HTTP {} {} -> {}", methodName(request.method()), urlForLog(request.url()), request.status());
    }
}

void logSent(const HttpRequest& request) {
    if (!spdlog::should_log(spdlog::level::trace)) return;
    std::string headers;
    for (const auto& [name, value] : request.requestHeaders()) {
        if (!headers.empty()) headers += ", ";
        headers += name + ": " + (isSecretHeader(name) ? std::string("<redacted>") : value);
    }
    spdlog::trace("HTTP {} {} sent [{}]", methodName(request.method()), urlForLog(request.url()), headers);
}

}  // namespace

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    impl_->multi = curl_multi_init();
    if (!impl_->multi) throw std::runtime_error("curl_multi_init failed");
    impl_->worker = std::thread([impl = impl_.get()] { impl->workerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->worker.join();

    // The transfer thread is gone: what it held is this thread's now.
    while (!impl_->transfers.empty()) {
        auto node = impl_->transfers.extract(impl_->transfers.begin());
        node.mapped()->aborted = true;
        HttpRequest& request = *node.key();
        request.complete(true, "aborted");
        logFinished(request);
    }
    for (auto& [easy, transfer] : impl_->running) curl_multi_remove_handle(impl_->multi, easy);
    impl_->running.clear();
    impl_->toAdd.clear();
    impl_->toRemove.clear();
    impl_->finished.clear();
    impl_->released.clear();
    curl_multi_cleanup(impl_->multi);
    if (currentClient() == this) currentClient() = nullptr;
}

void HttpClient::setLimits(const Limits& limits) {
    if (limits.connectTimeout.count() < 0 || limits.lowSpeedBytesPerSecond < 0 || limits.lowSpeedTime.count() < 0 ||
        limits.probeTimeout.count() < 0) {
        throw std::invalid_argument("HTTP client limits must not be negative");
    }
    if (limits.lowSpeedBytesPerSecond > 0 && limits.lowSpeedTime.count() < 1) {
        throw std::invalid_argument("the low-speed limit needs a time of at least one second");
    }
    impl_->limits = limits;
}

const HttpClient::Limits& HttpClient::limits() const { return impl_->limits; }

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) throw std::invalid_argument("HttpClient::send: null request");
    if (onTransferThread) throw std::logic_error("HttpClient::send from a body handler: " + request->url());
    if (request->sent_) throw std::logic_error("HttpClient::send: request sent twice: " + request->url());
    if (request->done_) return;  // aborted before it was sent

    auto transfer = std::make_shared<Transfer>();
    transfer->request = request;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) throw std::runtime_error("curl_easy_init failed");
    CURL* easy = transfer->easy;
    const Limits& limits = impl_->limits;

    setOption(easy, CURLOPT_URL, request->url().c_str());
    setOption(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
    setOption(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    if (request->method() == HttpRequest::Method::Head) setOption(easy, CURLOPT_NOBODY, 1L);
    setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    setOption(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    setOption(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    setOption(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
    if (request->timeout().count() > 0)
        setOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request->timeout().count()));
    // Stated although they are curl's defaults: certificates are always checked.
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // No CURLOPT_ACCEPT_ENCODING: answers come as identity, so Content-Length matches the bytes.
    // No CURLOPT_FAILONERROR: an error answer is an answer, with status and headers.
    setOption(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(transfer.get()));
    if (request->receiveBufferSize() > 0)
        setOption(easy, CURLOPT_BUFFERSIZE, static_cast<long>(request->receiveBufferSize()));
    setOption(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(transfer.get()));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(transfer.get()));

    for (const auto& [name, value] : request->requestHeaders()) {
        // "Name;" is curl's spelling of a header with an empty value ("Name:" would remove it).
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* extended = curl_slist_append(transfer->headers, line.c_str());
        if (!extended) throw std::bad_alloc();
        transfer->headers = extended;
    }
    if (transfer->headers) setOption(easy, CURLOPT_HTTPHEADER, transfer->headers);

    request->sent_ = true;
    request->client_ = this;
    impl_->transfers.emplace(request.get(), transfer);
    logSent(*request);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->toAdd.push_back(std::move(transfer));
    }
    curl_multi_wakeup(impl_->multi);
}

void HttpClient::poll() {
    if (onTransferThread) return;
    std::vector<std::pair<std::shared_ptr<Transfer>, CURLcode>> finished;
    std::vector<std::shared_ptr<Transfer>> released;
    {
        std::lock_guard lock(impl_->mutex);
        finished.swap(impl_->finished);
        released.swap(impl_->released);
    }
    for (auto& [request, transfer] : impl_->transfers) {
        std::lock_guard lock(transfer->headersMutex);
        if (transfer->publishedVersion == transfer->seenVersion) continue;
        transfer->seenVersion = transfer->publishedVersion;
        request->responseHeaders_ = transfer->publishedHeaders;
    }
    // A completion handler may send, abort or drop other requests: each is looked up afresh.
    for (auto& [transfer, code] : finished) {
        const auto it = impl_->transfers.find(transfer->request.get());
        if (it == impl_->transfers.end() || it->second != transfer) continue;  // aborted meanwhile
        impl_->transfers.erase(it);
        complete(*transfer, code);
    }
    // Destroying the transfers may destroy requests (and their handlers): done last, here.
}

void HttpClient::complete(Transfer& transfer, int curlCode) {
    HttpRequest& request = *transfer.request;
    long status = 0;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0) {
        request.status_ = status;
    }
    request.responseHeaders_ = std::move(transfer.answerHeaders);
    request.body_ = std::move(transfer.body);
    const auto code = static_cast<CURLcode>(curlCode);
    if (!transfer.failure.empty()) {
        request.complete(true, transfer.failure);
    } else if (code != CURLE_OK) {
        request.complete(
            true, transfer.errorBuffer[0] ? std::string(transfer.errorBuffer) : std::string(curl_easy_strerror(code)));
    } else if (request.status_ >= 400) {
        request.complete(false, "HTTP " + std::to_string(request.status_));
    } else {
        request.complete(false, {});
    }
    logFinished(request);
}

std::size_t HttpClient::inFlight() const { return impl_->transfers.size(); }

std::vector<const HttpRequest*> HttpClient::inFlightRequests() const {
    std::vector<const HttpRequest*> out;
    out.reserve(impl_->transfers.size());
    for (const auto& [request, transfer] : impl_->transfers) out.push_back(request);
    return out;
}

HttpClient* HttpClient::current() { return currentClient(); }

void HttpClient::setCurrent(HttpClient* client) { currentClient() = client; }

void HttpClient::cancel(HttpRequest& request, const std::string& reason) {
    const auto it = impl_->transfers.find(&request);
    if (it == impl_->transfers.end()) return;
    std::shared_ptr<Transfer> transfer = std::move(it->second);
    impl_->transfers.erase(it);
    {
        // Waits for a body handler call in progress; none starts after this.
        std::lock_guard lock(transfer->bodyMutex);
        transfer->aborted = true;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->toRemove.push_back(transfer);  // the transfer thread takes it out of the multi
    }
    curl_multi_wakeup(impl_->multi);
    request.complete(true, reason);
    logFinished(request);
    // `transfer` still holds the request here; the transfer thread's queue holds it until the
    // next poll(), so the caller's *this stays valid while abort() returns.
}

}  // namespace platform
