#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>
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
constexpr long kConnectTimeoutMs = 30'000;
constexpr const char* kAllowedProtocols = "http,https";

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
    easy_ = nullptr;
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

// ---------------------------------------------------------------------------------------------
// HttpClient

// One easy handle and what curl's callbacks need while it runs.
struct HttpClient::Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    std::string lastHeader;  // for folded continuation lines
    std::string failure;     // why a callback stopped the transfer
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
};

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;  // sent, not done
    // Done while curl was calling back (abort from a body handler); curl forbids removing a
    // handle from inside a callback, so they are removed once curl_multi_perform returned.
    std::vector<std::unique_ptr<Transfer>> retired;
    bool performing = false;
};

std::size_t HttpClient::Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    HttpRequest& request = *transfer.request;
    const std::size_t total = size * count;
    if (request.done_) return 0;  // aborted meanwhile: stop

    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after a redirect, a 1xx, a proxy's CONNECT): forget the last one.
        request.responseHeaders_.clear();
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
        const bool chunked = request.responseHeaders_.count("transfer-encoding") != 0;
        const auto length = request.responseHeaders_.find("content-length");
        request.contentLength_ =
            (chunked || length == request.responseHeaders_.end()) ? -1 : parseContentLength(length->second);
        return total;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.lastHeader.empty()) {
        request.responseHeaders_[transfer.lastHeader].append(" ").append(content);
        return total;
    }
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return total;  // not a header line; curl judges those

    std::string name = lowerCase(trim(content.substr(0, colon)));
    const std::string value(trim(content.substr(colon + 1)));
    auto [it, inserted] = request.responseHeaders_.emplace(name, value);
    if (!inserted) it->second.append(", ").append(value);
    transfer.lastHeader = std::move(name);
    return total;
}

std::size_t HttpClient::Transfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    HttpRequest& request = *transfer.request;
    const std::size_t total = size * count;
    if (request.done_) return CURL_WRITEFUNC_ERROR;

    request.bytesReceived_ += total;
    if (!request.bodyHandler_) {
        request.body_.append(data, total);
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
    if (request.done_) return CURL_WRITEFUNC_ERROR;  // the handler called abort()
    if (!keepGoing) {
        transfer.failure = "aborted by body handler";
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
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
}

HttpClient::~HttpClient() {
    while (!impl_->transfers.empty()) {
        cancel(*impl_->transfers.begin()->second->request, "aborted");
    }
    flushDeferred();
    curl_multi_cleanup(impl_->multi);
    if (currentClient() == this) currentClient() = nullptr;
}

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) throw std::invalid_argument("HttpClient::send: null request");
    if (request->sent_) throw std::logic_error("HttpClient::send: request sent twice: " + request->url());
    if (request->done_) return;  // aborted before it was sent

    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) throw std::runtime_error("curl_easy_init failed");
    CURL* easy = transfer->easy;

    setOption(easy, CURLOPT_URL, request->url().c_str());
    setOption(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
    setOption(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    if (request->method() == HttpRequest::Method::Head) setOption(easy, CURLOPT_NOBODY, 1L);
    setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    setOption(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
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
    request->easy_ = easy;
    impl_->transfers.emplace(easy, std::move(transfer));
    logSent(*request);
    // From inside a callback curl refuses new handles; poll() adds it after curl_multi_perform.
    if (!impl_->performing) flushDeferred();
}

void HttpClient::poll() {
    if (impl_->performing) return;
    int running = 0;
    impl_->performing = true;
    const CURLMcode code = curl_multi_perform(impl_->multi, &running);
    impl_->performing = false;
    if (code != CURLM_OK) spdlog::warn("curl_multi_perform: {}", curl_multi_strerror(code));
    flushDeferred();

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        finish(message->easy_handle, message->data.result);  // frees *message: read it first
    }
}

std::size_t HttpClient::inFlight() const { return impl_->transfers.size(); }

HttpClient* HttpClient::current() { return currentClient(); }

void HttpClient::setCurrent(HttpClient* client) { currentClient() = client; }

void HttpClient::cancel(HttpRequest& request, const std::string& reason) {
    const auto it = impl_->transfers.find(static_cast<CURL*>(request.easy_));
    if (it == impl_->transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    impl_->transfers.erase(it);
    request.complete(true, reason);
    logFinished(request);
    impl_->retired.push_back(std::move(transfer));
    if (!impl_->performing) flushDeferred();  // may release the last owner of request
}

void HttpClient::finish(void* easy, int curlCode) {
    const auto it = impl_->transfers.find(static_cast<CURL*>(easy));
    if (it == impl_->transfers.end()) return;  // already cancelled
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    impl_->transfers.erase(it);
    curl_multi_remove_handle(impl_->multi, transfer->easy);
    transfer->inMulti = false;

    HttpRequest& request = *transfer->request;
    long status = 0;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0) {
        request.status_ = status;
    }
    const auto code = static_cast<CURLcode>(curlCode);
    if (!transfer->failure.empty()) {
        request.complete(true, transfer->failure);
    } else if (code != CURLE_OK) {
        request.complete(true, transfer->errorBuffer[0] ? std::string(transfer->errorBuffer)
                                                        : std::string(curl_easy_strerror(code)));
    } else if (request.status_ >= 400) {
        request.complete(false, "HTTP " + std::to_string(request.status_));
    } else {
        request.complete(false, {});
    }
    logFinished(request);
}

void HttpClient::flushDeferred() {
    for (auto& transfer : impl_->retired) {
        if (transfer->inMulti) curl_multi_remove_handle(impl_->multi, transfer->easy);
        transfer->inMulti = false;
    }
    // Destroying the transfers may destroy requests (and their handlers): do it last.
    auto retired = std::move(impl_->retired);
    impl_->retired.clear();

    for (auto& [easy, transfer] : impl_->transfers) {
        if (transfer->inMulti) continue;
        const CURLMcode code = curl_multi_add_handle(impl_->multi, easy);
        if (code == CURLM_OK) {
            transfer->inMulti = true;
        } else {
            transfer->failure = std::string("curl_multi_add_handle: ") + curl_multi_strerror(code);
        }
    }
    // A transfer curl refused never runs; complete it here.
    for (auto it = impl_->transfers.begin(); it != impl_->transfers.end();) {
        if (it->second->inMulti) {
            ++it;
            continue;
        }
        HttpRequest& request = *it->second->request;
        request.complete(true, it->second->failure);
        logFinished(request);
        retired.push_back(std::move(it->second));
        it = impl_->transfers.erase(it);
    }
}

}  // namespace platform
