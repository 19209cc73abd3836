#include "tools/ContentServer.h"
#include "platform/LogText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using platform::printable;

namespace tools {

// The fault switches as one request sees them, with the patterns compiled.
struct ContentServer::FaultState {
    struct Rule {
        std::regex pattern;
        int status;
    };
    Faults faults;
    std::vector<Rule> rules;
    std::optional<std::regex> holdPattern;  // of faults.hold
};

// A log file opened for appending; each line goes out in one write() under a mutex, so lines of
// concurrent requests never interleave.
class ContentServer::LogFile {
public:
    explicit LogFile(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("cannot open log file " + path.string() + ": " + std::strerror(errno));
    }
    ~LogFile() { ::close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends `line` and a newline; false (and an error on the log) when it could not be written.
    bool append(const std::string& line) {
        const std::string text = line + "\n";
        std::lock_guard lock(mutex_);
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                spdlog::error("content server: cannot write to {}: {}", path_.string(), std::strerror(errno));
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    fs::path path_;
    int fd_ = -1;
    std::mutex mutex_;
};

namespace {

constexpr std::size_t kStreamChunk = 64 * 1024;
constexpr time_t kKeepAliveSeconds = 1;
// A request's line and headers must all arrive within this time of its first byte; a client that
// drips them slower is cut off, so that it holds its connection's thread only this long.
constexpr auto kRequestHeadTime = std::chrono::seconds(3);
// Requests answered on one kept-alive connection before it is closed.
constexpr std::size_t kRequestsPerConnection = 100;
// Connections served at once, each on its own thread; more wait for a free thread.
constexpr std::size_t kMaxConnectionThreads = 512;
// Connections the kernel keeps waiting to be accepted. The library listens with room for five,
// so a burst of clients connecting at once lost SYNs and waited a second to try again.
constexpr int kListenBacklog = 512;
// How often a wait on a socket looks whether the server is stopping.
constexpr int kStopCheckMs = 100;

// Waits until `socket` is ready for `events`, `end` has come or, given `listening` (the server's
// listening socket, invalid once it stops), the server has stopped; true only in the first case.
bool waitForSocket(int socket, short events, std::chrono::steady_clock::time_point end,
                   const std::atomic<int>* listening) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (listening && listening->load() == INVALID_SOCKET)) return false;
        pollfd one{socket, events, 0};
        const int ready = ::poll(&one, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Threads for connections, started as they are needed (none while nobody connects) up to
// kMaxConnectionThreads and kept for the next ones; a connection waits only when that many are
// busy. A fixed small pool would let a few slow clients hold every thread.
class ConnectionThreads : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ < jobs_.size() && threads_.size() < kMaxConnectionThreads) {
            threads_.emplace_back([this] { work(); });
        } else {
            ready_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return !jobs_.empty() || shuttingDown_; });
            --idle_;
            if (jobs_.empty()) return;  // shutting down with nothing left to do
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;  // only added to before shutdown, under mutex_
    std::size_t idle_ = 0;
    bool shuttingDown_ = false;
};

// One request's reads and writes on an accepted connection. Until the request's head has been
// read (headRead()), every read also ends at the head's deadline; each wait also ends when the
// server stops listening.
class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionStream(int socket, const std::atomic<int>& listening, std::chrono::milliseconds readTimeout,
                     std::chrono::milliseconds writeTimeout)
        : socket_(socket),
          listening_(listening),
          readTimeout_(readTimeout),
          writeTimeout_(writeTimeout),
          headDeadline_(Clock::now() + kRequestHeadTime) {}

    void headRead() { headDeadline_.reset(); }

    bool is_readable() const override { return offset_ < filled_ || waitReadable(); }
    // An answer under way is still sent when the server stops (a 503 for a held request, say).
    bool is_writable() const override { return waitForSocket(socket_, POLLOUT, Clock::now() + writeTimeout_, nullptr); }

    ssize_t read(char* out, size_t size) override {
        if (offset_ == filled_) {
            if (!waitReadable()) return -1;
            ssize_t got;
            do {
                got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            offset_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        const std::size_t n = std::min(size, filled_ - offset_);
        std::memcpy(out, buffer_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = ::send(socket_, data, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(&::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(&::getsockname, ip, port); }
    int socket() const override { return socket_; }

    // True once a read ran into the head's deadline; the connection is then closed, whatever
    // the library does with the half request (it answers 400 and would go on reading).
    bool headOverdue() const { return headOverdue_; }

private:
    // Waits for bytes to read, up to the read timeout and the head's deadline; stopping ends it.
    bool waitReadable() const {
        Clock::time_point end = Clock::now() + readTimeout_;
        if (headDeadline_ && *headDeadline_ < end) end = *headDeadline_;
        if (waitForSocket(socket_, POLLIN, end, &listening_)) return true;
        // Rounded up to whole milliseconds, a wait that gives up has reached its end.
        if (headDeadline_ && Clock::now() >= *headDeadline_) headOverdue_ = true;
        return false;
    }

    void addressOf(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ip.clear();
        port = 0;
        if (query(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int socket_;
    const std::atomic<int>& listening_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
    std::optional<Clock::time_point> headDeadline_;
    mutable bool headOverdue_ = false;
    std::array<char, 4096> buffer_{};
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
};

// The stream of the request being read or answered on this thread, so that routing can say that
// its head has arrived.
thread_local ConnectionStream* tStream = nullptr;

// The library's server with each connection served by ConnectionStream: a deadline for every
// request's head, a limit of requests per connection, waits that end when the server stops.
class GuardedServer : public httplib::Server {
public:
    GuardedServer() {
        new_task_queue = [] { return new ConnectionThreads; };
        set_keep_alive_max_count(kRequestsPerConnection);
    }

    // After a bind: listening again on the bound socket sets its queue's length.
    bool widenBacklog() { return ::listen(svr_sock_, kListenBacklog) == 0; }

private:
    bool process_and_close_socket(socket_t socket) override {
        const auto readTimeout =
            std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
        const auto writeTimeout =
            std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_);
        bool served = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && nextRequestArrives(socket); --left) {
            ConnectionStream stream(socket, svr_sock_,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(readTimeout),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(writeTimeout));
            tStream = &stream;
            const bool lastOne = left == 1 || svr_sock_.load() == INVALID_SOCKET;
            bool closed = false;
            served = process_request(stream, lastOne, closed, nullptr);
            tStream = nullptr;
            if (!served || closed || stream.headOverdue()) break;
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
    }

    // Waits up to the keep-alive time for the next request's first byte (or the client's close).
    bool nextRequestArrives(socket_t socket) const {
        return waitForSocket(socket, POLLIN,
                             std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_),
                             &svr_sock_);
    }
};

// What the access log needs to know about the answer in progress on this worker thread. The
// HTTP library runs routing, the body's content provider and the logger for one request on the
// same thread, one request after the other.
struct RequestRecord {
    bool streamed = false;        // the body came from a content provider
    std::uint64_t bodyBytes = 0;  // bytes the provider handed to the connection
    bool headWithoutLength = false;
    bool fileGetWithoutLength = false;  // this answer is a file body sent without its length
};
thread_local RequestRecord tRequest;

// True when path is base itself or lies below it; both must be canonical.
bool isWithin(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // the empty last element of a base ending in '/'
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

void setPlainStatus(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a query key or value; '+' is a space. A '%' without two hex digits stays.
std::string decodeQueryPart(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryOf(const std::string& target) {
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// The query's parameters in their order; a key without '=' has an empty value.
std::vector<std::pair<std::string, std::string>> queryParameters(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> parameters;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        parameters.emplace_back(
            decodeQueryPart(piece.substr(0, equals)),
            equals == std::string::npos ? std::string() : decodeQueryPart(piece.substr(equals + 1)));
    }
    return parameters;
}

// "2024-05-01T12:34:56.789Z"
std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

std::regex faultPattern(const std::string& pattern) {
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        throw std::invalid_argument("fault pattern \"" + pattern + "\" is not a regular expression: " + e.what());
    }
}

}  // namespace

std::shared_ptr<const ContentServer::FaultState> ContentServer::compileFaults(const Faults& faults) {
    if (faults.delayMs < 0) throw std::invalid_argument("fault delay must not be negative");
    auto state = std::make_shared<FaultState>();
    state->faults = faults;
    for (const StatusFault& rule : faults.statusFor) {
        if (rule.status < 200 || rule.status > 599) {
            throw std::invalid_argument("fault status " + std::to_string(rule.status) + " is not between 200 and 599");
        }
        state->rules.push_back({faultPattern(rule.pattern), rule.status});
    }
    if (faults.hold) state->holdPattern = faultPattern(faults.hold->pattern);
    return state;
}

ContentServer::ContentServer(Options options) : options_(std::move(options)) {
    std::error_code ec;
    root_ = fs::canonical(options_.root, ec);
    if (ec || !fs::is_directory(root_)) {
        throw std::runtime_error("site folder " + options_.root.string() + " is not a directory");
    }
    faults_ = compileFaults(options_.faults);
}

ContentServer::~ContentServer() { stop(); }

int ContentServer::start() {
    if (server_) throw std::runtime_error("content server is already running");
    // Both logs are opened before anything listens, so that a bad path fails the start.
    std::unique_ptr<LogFile> songRequestLog, accessLog;
    if (!options_.songRequestLog.empty()) songRequestLog = std::make_unique<LogFile>(options_.songRequestLog);
    if (!options_.accessLog.empty()) accessLog = std::make_unique<LogFile>(options_.accessLog);
    songRequestLog_ = std::move(songRequestLog);
    accessLog_ = std::move(accessLog);
    {
        std::lock_guard lock(waitMutex_);
        stopping_ = false;
    }

    server_ = std::make_unique<GuardedServer>();
    // A connection left open without a request holds a worker, and stop() waits for the workers;
    // the library's default of five seconds would make every stop that slow.
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    // The library's default also sets SO_REUSEPORT, which would let a second server bind a port
    // that is in use and quietly share its connections; a taken port must be an error.
    server_->set_socket_options([](int socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // An answer goes out in several writes (head, body pieces). With Nagle's algorithm, a small
    // write waits for the client's delayed ACK of the one before (about 40 ms), which every
    // second request on a kept-alive connection would pay. Set on the listening socket, the
    // option passes to each accepted connection.
    server_->set_tcp_nodelay(true);
    installRoutes();

    const int bound = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                                         : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (bound <= 0) {
        server_.reset();
        songRequestLog_.reset();
        accessLog_.reset();
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    }
    if (!static_cast<GuardedServer&>(*server_).widenBacklog()) {
        spdlog::warn("content server: cannot lengthen the queue of waiting connections: {}", std::strerror(errno));
    }
    port_ = bound;

    auto finished = std::make_shared<std::atomic<bool>>(false);
    listener_ = std::thread([server = server_.get(), finished] {
        // The library writes to sockets without MSG_NOSIGNAL, so a client that closes in the
        // middle of a body would raise SIGPIPE and end the process. Blocked here, it is blocked
        // in every worker thread, which the listen loop starts from this thread; the write then
        // fails with EPIPE and only that connection ends.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        server->listen_after_bind();
        finished->store(true);
    });
    // stop() only takes effect once the listen loop runs, so don't hand out the port earlier.
    while (!server_->is_running() && !finished->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (finished->load()) {
        listener_.join();
        server_.reset();
        songRequestLog_.reset();
        accessLog_.reset();
        throw std::runtime_error("content server on " + options_.host + ":" + std::to_string(port_) +
                                 " stopped at once");
    }
    spdlog::info("content server: serving {} at {}", root_.string(), baseUrl());
    const Faults active = faults();
    if (active.headWithoutContentLength || active.getWithoutContentLength || !active.statusFor.empty() ||
        active.closeAfterBytes || active.delayMs > 0 || active.bytesPerSecond > 0 || active.hold) {
        spdlog::warn(
            "content server: test faults on: HEAD without length {}, GET without length {}, {} status rule(s), cut "
            "after {}, delay {} ms, bandwidth {}, hold {}",
            active.headWithoutContentLength ? "yes" : "no", active.getWithoutContentLength ? "yes" : "no",
            active.statusFor.size(),
            active.closeAfterBytes ? std::to_string(*active.closeAfterBytes) + " bytes" : "never", active.delayMs,
            active.bytesPerSecond ? std::to_string(active.bytesPerSecond) + " bytes/s" : "unlimited",
            active.hold ? printable(active.hold->pattern) : std::string("none"));
    }
    return port_;
}

void ContentServer::stop() {
    if (!server_) return;
    {
        std::lock_guard lock(waitMutex_);
        stopping_ = true;
    }
    wake_.notify_all();  // ends fault delays and holds in progress
    server_->stop();
    if (listener_.joinable()) listener_.join();
    server_.reset();
    songRequestLog_.reset();
    accessLog_.reset();
}

bool ContentServer::isRunning() const { return server_ && server_->is_running(); }

std::string ContentServer::baseUrl() const {
    const bool ipv6 = options_.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + options_.host + "]" : options_.host;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

void ContentServer::setFaults(const Faults& faults) {
    auto compiled = compileFaults(faults);
    std::lock_guard lock(faultsMutex_);
    faults_ = std::move(compiled);
}

ContentServer::Faults ContentServer::faults() const { return currentFaults()->faults; }

void ContentServer::setHeadWithoutContentLength(bool on) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.headWithoutContentLength = on;
    faults_ = compileFaults(faults);
}

void ContentServer::setStatusFor(const std::vector<StatusFault>& rules) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.statusFor = rules;
    faults_ = compileFaults(faults);
}

void ContentServer::setCloseAfterBytes(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.closeAfterBytes = bytes;
    faults_ = compileFaults(faults);
}

void ContentServer::setDelayMs(int milliseconds) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.delayMs = milliseconds;
    faults_ = compileFaults(faults);
}

void ContentServer::setBytesPerSecond(std::uint64_t bytesPerSecond) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.bytesPerSecond = bytesPerSecond;
    faults_ = compileFaults(faults);
}

void ContentServer::setHold(std::optional<HoldFault> hold) {
    std::lock_guard lock(faultsMutex_);
    Faults faults = faults_->faults;
    faults.hold = std::move(hold);
    faults_ = compileFaults(faults);
}

void ContentServer::releaseAll() {
    {
        std::lock_guard lock(waitMutex_);
        ++releaseRound_;
        held_ = 0;
    }
    wake_.notify_all();
}

std::size_t ContentServer::heldCount() const {
    std::lock_guard lock(waitMutex_);
    return held_;
}

void ContentServer::waitUntilHeld(std::size_t count) const {
    std::unique_lock lock(waitMutex_);
    if (!wake_.wait_for(lock, kHoldWaitLimit, [&] { return held_ >= count; })) {
        throw std::runtime_error("content server: " + std::to_string(held_) + " of " + std::to_string(count) +
                                 " expected requests held after " + std::to_string(kHoldWaitLimit.count()) + " s");
    }
}

std::shared_ptr<const ContentServer::FaultState> ContentServer::currentFaults() const {
    std::lock_guard lock(faultsMutex_);
    return faults_;
}

bool ContentServer::pause(int milliseconds) const {
    std::unique_lock lock(waitMutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

bool ContentServer::holdHere(const std::string& what, const std::string& path) const {
    std::unique_lock lock(waitMutex_);
    // The hold may have been lifted since this request looked: a test lifts it and then releases
    // what is held, and a request that came in between would otherwise wait for a release that
    // never comes. Looked at again under the release's lock, it is either counted before the
    // release or not held at all.
    const std::shared_ptr<const FaultState> now = currentFaults();
    if (!now->holdPattern || !std::regex_search(path, *now->holdPattern)) return true;
    spdlog::info("content server: fault: holding {}", what);
    const std::uint64_t round = releaseRound_;
    ++held_;
    wake_.notify_all();  // for waitUntilHeld
    wake_.wait(lock, [&] { return stopping_ || releaseRound_ != round; });
    if (releaseRound_ != round) return true;  // releaseAll() has counted it out already
    --held_;
    return false;
}

void ContentServer::installRoutes() {
    // Every GET and HEAD is dispatched here rather than through the library's regex routes, so
    // that all request paths, however long or odd, meet the same checks.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (tStream) tStream->headRead();
        tRequest = RequestRecord{};
        const std::shared_ptr<const FaultState> faults = currentFaults();
        tRequest.headWithoutLength = faults->faults.headWithoutContentLength;
        const bool getOrHead = request.method == "GET" || request.method == "HEAD";
        // A held request goes on with the rest of the faults (the delay included) once released;
        // stopped while held or delayed, a file body would no longer be sent, so say so plainly.
        const bool holdBeforeAnswer = faults->holdPattern && !faults->faults.hold->afterBytes && getOrHead &&
                                      std::regex_search(request.path, *faults->holdPattern);
        if ((holdBeforeAnswer && !holdHere(request.method + " " + printable(request.path), request.path)) ||
            (faults->faults.delayMs > 0 && !pause(faults->faults.delayMs))) {
            setPlainStatus(response, 503, "Service Unavailable (stopping)");
            return httplib::Server::HandlerResponse::Handled;
        }

        if (!getOrHead) {
            setPlainStatus(response, 405, "Method Not Allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        for (const FaultState::Rule& rule : faults->rules) {
            if (std::regex_search(request.path, rule.pattern)) {
                setPlainStatus(response, rule.status, "fault: status " + std::to_string(rule.status));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        const std::vector<std::pair<std::string, std::string>> parameters = queryParameters(queryOf(request.target));
        if (request.path == "/api.php" && !parameters.empty() && parameters.front().first == "song_request") {
            answerSongRequest(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }
        serveFile(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Runs after the library has set Content-Length and before the head goes out.
    server_->set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "HEAD" && tRequest.headWithoutLength) response.headers.erase("Content-Length");
        if (tRequest.fileGetWithoutLength) response.headers.erase("Content-Length");
    });
    // Called once per answer, after its body, whether or not all of it could be sent.
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        logAccess(request, response);
        tRequest = RequestRecord{};
    });
}

void ContentServer::answerSongRequest(const httplib::Request& request, httplib::Response& response) const {
    // A HEAD has no side effects: it gets the same head as the GET, and nothing is logged.
    if (request.method == "GET") {
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        for (const auto& [key, value] : queryParameters(queryOf(request.target))) {
            if (!params.contains(key)) {
                params[key] = value;
            } else {
                nlohmann::ordered_json& existing = params[key];
                if (!existing.is_array()) existing = nlohmann::ordered_json::array({existing});
                existing.push_back(value);
            }
        }
        const nlohmann::ordered_json entry = {{"time", utcTimestamp()}, {"params", params}};
        // Bytes that are not UTF-8 become U+FFFD rather than failing the line; JSON escaping keeps
        // line breaks in values from splitting it.
        const std::string line = entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (songRequestLog_) {
            if (!songRequestLog_->append(line)) {
                setPlainStatus(response, 500, "Internal Server Error");
                return;
            }
        } else {
            spdlog::info("content server: song request {}", line);
        }
    }
    response.status = 200;
    response.set_content(R"({"status":"ok"})", "application/json");
}

void ContentServer::logAccess(const httplib::Request& request, const httplib::Response& response) const {
    if (!accessLog_) return;
    std::uint64_t bytes = 0;
    if (request.method != "HEAD") bytes = tRequest.streamed ? tRequest.bodyBytes : response.body.size();
    const std::string target = request.target.substr(0, request.target.find('?'));
    accessLog_->append(printable(request.method.empty() ? "-" : request.method) + " " +
                       printable(target.empty() ? "-" : target) + " " + std::to_string(response.status) + " " +
                       std::to_string(bytes));
}

ContentServer::Resolution ContentServer::resolve(const std::string& requestPath) const {
    using Kind = Resolution::Kind;
    if (requestPath.find('\0') != std::string::npos) return {Kind::Outside, {}};

    // Leading slashes only say "from the site root"; without them the path can never be
    // absolute and replace the root when joined.
    const std::size_t start = requestPath.find_first_not_of('/');
    const std::string relative = start == std::string::npos ? std::string() : requestPath.substr(start);

    std::error_code ec;
    fs::path target = fs::weakly_canonical(root_ / relative, ec);
    if (ec) return {Kind::NotFound, {}};
    if (!isWithin(target, root_)) return {Kind::Outside, {}};

    if (fs::is_directory(target, ec)) {
        target = fs::weakly_canonical(target / "index.html", ec);
        if (ec) return {Kind::NotFound, {}};
        if (!isWithin(target, root_)) return {Kind::Outside, {}};
    }
    if (!fs::is_regular_file(target, ec)) return {Kind::NotFound, {}};
    return {Kind::File, target};
}

std::string ContentServer::contentTypeFor(const fs::path& file) {
    static const std::array<std::pair<const char*, const char*>, 10> kTypes{{
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".zip", "application/zip"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [known, type] : kTypes) {
        if (ext == known) return type;
    }
    return "application/octet-stream";
}

void ContentServer::serveFile(const httplib::Request& request, httplib::Response& response) const {
    const Resolution resolution = resolve(request.path);
    const std::shared_ptr<const FaultState> faults = currentFaults();
    const std::optional<std::uint64_t> cutAfter = faults->faults.closeAfterBytes;
    const bool withoutLength = faults->faults.getWithoutContentLength && request.method == "GET";
    const std::uint64_t bytesPerSecond = faults->faults.bytesPerSecond;
    switch (resolution.kind) {
    case Resolution::Kind::Outside:
        spdlog::warn("content server: refused {} (outside the site folder)", printable(request.path));
        setPlainStatus(response, 403, "Forbidden");
        return;
    case Resolution::Kind::NotFound: setPlainStatus(response, 404, "Not Found"); return;
    case Resolution::Kind::File: break;
    }

    const fs::path& file = resolution.file;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (ec || !*stream) {
        spdlog::error("content server: cannot read {}", file.string());
        setPlainStatus(response, 500, "Internal Server Error");
        return;
    }
    const std::string type = contentTypeFor(file);
    response.status = 200;
    if (size == 0) {
        response.set_content("", type);
        return;
    }
    // Where this body stops to be held, if it does.
    std::optional<std::uint64_t> holdAt;
    if (faults->holdPattern && faults->faults.hold->afterBytes && *faults->faults.hold->afterBytes < size &&
        std::regex_search(request.path, *faults->holdPattern)) {
        holdAt = faults->faults.hold->afterBytes;
    }
    tRequest.streamed = true;
    tRequest.fileGetWithoutLength = withoutLength;
    response.set_content_provider(
        static_cast<std::size_t>(size), type,
        [this, stream, file, cutAfter, bytesPerSecond, holdAt, withoutLength, size, path = request.path,
         what = request.method + " " + printable(request.path)](std::size_t offset, std::size_t length,
                                                                httplib::DataSink& sink) mutable {
            if (holdAt && offset >= *holdAt) {
                holdAt.reset();
                if (!holdHere(what + " after " + std::to_string(offset) + " bytes", path)) return false;
            }
            if (cutAfter && offset >= *cutAfter) {
                // The fault: stop short of the Content-Length; the library closes the connection.
                spdlog::info("content server: fault: cut {} after {} bytes", file.filename().string(), offset);
                return false;
            }
            std::array<char, kStreamChunk> buffer;
            std::size_t want = std::min(length, buffer.size());
            if (bytesPerSecond > 0) {
                // Small pieces, each after the time it takes at the given rate; a stop ends it.
                want = std::min<std::size_t>(want, std::max<std::uint64_t>(1, bytesPerSecond / 20));
                if (!pause(static_cast<int>(std::max<std::uint64_t>(1, want * 1000 / bytesPerSecond)))) return false;
            }
            if (cutAfter) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *cutAfter - offset));
            if (holdAt) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *holdAt - offset));
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(stream->gcount());
            if (got != want) {
                // The file shrank while being sent; end the connection rather than send less
                // than the Content-Length promised.
                spdlog::error("content server: {} changed while being sent", file.string());
                return false;
            }
            if (!sink.write(buffer.data(), got)) return false;
            tRequest.bodyBytes += got;
            // Without a length, the end of the body is the end of the connection: after the last
            // piece the provider says stop, and the library closes it.
            if (withoutLength && offset + got >= size) return false;
            return true;
        });
}

}  // namespace tools
