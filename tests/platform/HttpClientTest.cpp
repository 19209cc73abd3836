#include "platform/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using platform::HttpClient;
using platform::HttpRequest;
using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;  // generous: the sanitizer build is slow
constexpr int kTogether = 4;     // requests the server holds until all of them arrived

// The letters step by 7, which shares no factor with 26, so a run of 26 bytes holds the whole
// alphabet: a, h, o, v, c and so on. The i / 4093 term shifts the pattern by one letter per 4093
// bytes: byte 4092 is 's' and byte 4093 is 'a' instead of 'z'. A lost, repeated or swapped block
// therefore changes the body and fails the comparison.
std::string makeBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    return body;
}

// The 5 MiB (5,242,880 bytes) are built on the first call and then shared. Server workers and the
// test thread both call this; the initialisation of a local static is thread-safe.
const std::string& bigBody() {
    static const std::string body = makeBody(5 << 20);
    return body;
}

// A port on 127.0.0.1 where nothing listens.
int unusedPort() {
    // The zeroed address leaves sin_port at 0, which asks the kernel for a free port at bind.
    // getsockname then reads back the number chosen, so it has to run before the socket is closed.
    // The socket is not put into the listening state.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot pick a free port");
    }
    ::close(fd);
    // sin_port is in network byte order and must be converted before it is printed into a URL.
    return ntohs(address.sin_port);
}

// Collects what a body handler receives.
struct Received {
    // Plain fields, although the handler fills them on the transfer thread: the tests read them
    // after the request is done.
    std::string data;
    int pieces = 0;
    HttpRequest::BodyHandler handler() {
        // The lambda keeps a pointer to this object, so a Received must stay alive at the same
        // address until its request has ended.
        return [this](const char* bytes, std::size_t size) {
            data.append(bytes, size);
            ++pieces;
            return true;
        };
    }
};

// Owns one server, its thread and one client per test. Order matters at both ends: routes and port
// exist before the thread starts, and the client goes away before the server is stopped.
class HttpClientTest : public ::testing::Test {
protected:
    // The default action of SIGPIPE ends the process, so a client that hangs up early, as the
    // abort tests do, could otherwise take the whole test run with it.
    static void SetUpTestSuite() {
        std::signal(SIGPIPE, SIG_IGN);  // the server writes to sockets the client closed
    }

    void SetUp() override {
        // The routes go in before the server thread exists, so no worker looks up a route while
        // the table is being filled.
        addRoutes();
        // In seconds. An idle kept-alive connection occupies a server worker for this long, so a
        // short value bounds how long the join in TearDown waits for it.
        server_.set_keep_alive_timeout(1);
        // Binding happens on the test thread, so port_ is known before a test body builds its
        // first URL. A failed bind yields no positive port, which the next line turns into a test
        // failure.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    void TearDown() override {
        client_.reset();  // closes its connections, so the server's workers end
        // Set before the wake-up and before stop(): /endless and /drip look at the flag before
        // they write a piece, and a woken /together handler sees it and answers 503.
        stopping_ = true;
        together_.notify_all();
        server_.stop();
        // stop() makes listen_after_bind return, which lets this join finish. Destroying a thread
        // that is still joinable would terminate the process.
        serverThread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Returns its argument, so a test can create, send and keep a request in one expression.
    std::shared_ptr<HttpRequest> send(std::shared_ptr<HttpRequest> request) {
        client_->send(request);
        return request;
    }

    // Polls until every request is done; false when the deadline came first.
    bool runUntilDone(const std::vector<std::shared_ptr<HttpRequest>>& requests,
                      const std::function<void()>& betweenPolls = {}) {
        // A steady clock, so a change of the system time neither cuts the wait short nor stretches
        // it.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        auto allDone = [&] {
            return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
        };
        // The state is checked before the first poll, so requests that are already done, or an
        // empty list, return true without polling.
        while (!allDone()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            client_->poll();
            // Runs on the test thread after a poll. It may finish a request itself, for instance
            // with abort(); the loop condition then sees that without a further poll.
            if (betweenPolls) betweenPolls();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool runUntilDone(const std::shared_ptr<HttpRequest>& request, const std::function<void()>& betweenPolls = {}) {
        return runUntilDone(std::vector{request}, betweenPolls);
    }

    // Polls a fixed number of times, about 1 ms apart, whether or not a request is still running.
    // The abort test uses it to give a stopped transfer the chance to show that it still delivers
    // data.
    void pollFor(int times) {
        for (int i = 0; i < times; ++i) {
            client_->poll();
            std::this_thread::sleep_for(1ms);
        }
    }

    // Held by pointer so that it can be destroyed early, by TearDown or in the middle of a test. A
    // second reset() on the empty pointer does nothing.
    std::unique_ptr<HttpClient> client_ = std::make_unique<HttpClient>();

private:
    // Each route stands for one server behaviour that the tests name by its path. The exact texts
    // matter: the cases compare bodies and lengths, such as 11 for "hello world" and 12 for "no
    // such page".
    void addRoutes() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Mixed-Case", "Yes");
            res.set_content("hello world", "text/plain");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bigBody(), "application/octet-stream");
        });
        // Chunked: the answer carries no Content-Length, for GET and for HEAD.
        server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                sink.write("chunk-one|", 10);
                sink.write("chunk-two", 9);
                sink.done();
                return true;
            });
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server exploded", "text/plain");
        });
        // X-First-Hop is put on the redirect answer and not on /echo, so a test can tell whether
        // headers of an intermediate answer leak into the final one.
        server_.Get("/redirect-to-echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-First-Hop", "yes");
            res.set_redirect("/echo");
        });
        // Sends the request's own X-Glimmora value back as the body, which shows the test what the
        // client really put on the wire.
        server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Mixed-Case", "Yes");
            res.set_content(req.get_header_value("X-Glimmora"), "text/plain");
        });
        // Leads from http to a file: URL. The tests expect a network error here, not the contents
        // of a local file.
        server_.Get("/to-file",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        // Promises 1000 bytes, sends 100, then drops the connection.
        server_.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                sink.write(std::string(100, 'x').data(), 100);
                return false;
            });
        });
        // Streams until the client goes away or the test ends.
        server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                // 64 KiB per call. The provider is called again and again for as long as it
                // returns true.
                const std::string piece(64 << 10, 'e');
                return !stopping_ && sink.write(piece.data(), piece.size());
            });
        });
        // A byte every 100 ms, until the client goes away or the test ends.
        server_.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                // At 100 ms a byte the stream moves about 10 bytes per second, far below the
                // default limit of 1024.
                std::this_thread::sleep_for(100ms);
                return !stopping_ && sink.write("d", 1);
            });
        });
        // Answers only once kTogether requests are waiting here at the same time.
        server_.Get("/together", [this](const httplib::Request& req, httplib::Response& res) {
            // Each waiting handler occupies a server worker, so this route needs at least
            // kTogether workers running at the same time.
            std::unique_lock lock(togetherMutex_);
            ++arrived_;
            together_.notify_all();
            // The predicate is tested before sleeping, so the fourth arrival passes straight
            // through while its notify_all wakes the other three. arrived_ is not reset, so later
            // requests in the same test would not wait. A timeout and the end of the test both
            // lead to the 503.
            if (!together_.wait_for(lock, kDeadline, [this] { return arrived_ >= kTogether || stopping_; }) ||
                stopping_) {
                res.status = 503;
                return;
            }
            res.set_content("together " + req.get_param_value("id"), "text/plain");
        });
    }

    httplib::Server server_;
    std::thread serverThread_;
    int port_ = 0;
    // Atomic because /endless and /drip read it on server workers without holding a lock.
    std::atomic<bool> stopping_{false};
    std::mutex togetherMutex_;
    std::condition_variable together_;
    // Guarded by togetherMutex_.
    int arrived_ = 0;
};

TEST_F(HttpClientTest, AnswersReachTextOrHandler) {
    struct Case {
        const char* name;
        HttpRequest::Method method;
        const char* path;
        long status;
        std::string body;
        // -1 means that the answer carried no Content-Length. A HEAD answer still reports 11 for
        // /hello although no body follows.
        std::int64_t contentLength;
    };
    const Case cases[] = {
        {"GET", HttpRequest::Method::Get, "/hello", 200, "hello world", 11},
        {"GET 5 MB", HttpRequest::Method::Get, "/big", 200, bigBody(), std::int64_t(bigBody().size())},
        {"GET chunked", HttpRequest::Method::Get, "/chunked", 200, "chunk-one|chunk-two", -1},
        {"HEAD with length", HttpRequest::Method::Head, "/hello", 200, "", 11},
        {"HEAD without length", HttpRequest::Method::Head, "/chunked", 200, "", -1},
        {"404", HttpRequest::Method::Get, "/missing", 404, "no such page", 12},
        {"500", HttpRequest::Method::Get, "/broken", 500, "server exploded", 15},
    };
    for (const Case& c : cases) {
        // Each case runs twice, since a body goes either into text() or to a handler, and status,
        // error and counters must be the same for both.
        for (const bool withHandler : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withHandler ? " to handler" : " to text"));
            auto request = std::make_shared<HttpRequest>(c.method, url(c.path));
            Received received;
            if (withHandler) request->setBodyHandler(received.handler());
            send(request);
            ASSERT_TRUE(runUntilDone(request));

            const bool httpError = c.status >= 400;
            EXPECT_FALSE(request->isNetworkError()) << request->error();
            EXPECT_EQ(request->isHttpError(), httpError);
            EXPECT_EQ(request->failed(), httpError);
            EXPECT_EQ(request->status(), c.status);
            // A 404 counts as failed with the text "HTTP 404", but it is not a network error: an
            // answer did arrive.
            EXPECT_EQ(request->error(), httpError ? "HTTP " + std::to_string(c.status) : "");
            EXPECT_EQ(request->contentLength(), c.contentLength);
            // The bytes of an error page are counted even when the handler is not given them: the
            // 404 case counts 12 while received.data stays empty.
            EXPECT_EQ(request->bytesReceived(), c.body.size());
            if (!withHandler) {
                // Compared inside EXPECT_TRUE so that a mismatch prints a size and not two bodies
                // of 5 MB.
                EXPECT_TRUE(request->text() == c.body) << request->text().size() << " bytes";
            } else {
                EXPECT_TRUE(request->text().empty());
                // An error page never reaches the handler: a download must not store it.
                EXPECT_TRUE(received.data == (httpError ? "" : c.body)) << received.data.size() << " bytes";
                // Of the cases only /big is this large. More than one piece shows that the body is
                // handed on as it arrives and not collected first.
                if (c.body.size() > 1'000'000) {
                    EXPECT_GT(received.pieces, 1);
                }
            }
        }
    }
    EXPECT_EQ(client_->inFlight(), 0u);
}

TEST_F(HttpClientTest, HeadersTravelBothWaysAndOnlyTheFinalAnswerCounts) {
    auto request = HttpRequest::get(url("/redirect-to-echo"));
    request->setHeader("X-Glimmora", "first");
    request->setHeader("x-glimmora", "value");  // same name, any case: replaces
    // A line break inside a value would start a second header line, so setHeader refuses it. A
    // colon in a name and an empty name are refused in the same way.
    EXPECT_THROW(request->setHeader("X-Bad", "a\r\nInjected: 1"), std::invalid_argument);
    EXPECT_THROW(request->setHeader("X-Bad: 1", "a"), std::invalid_argument);
    EXPECT_THROW(request->setHeader("", "a"), std::invalid_argument);
    send(request);
    // Headers are frozen once the request has been sent. That is a misuse of the object and not a
    // bad value, hence logic_error.
    EXPECT_THROW(request->setHeader("X-Late", "a"), std::logic_error);
    ASSERT_TRUE(runUntilDone(request));

    EXPECT_EQ(request->status(), 200) << request->error();
    // Shows two things at once: the second setHeader replaced "first", and the header was sent
    // again to /echo after the redirect.
    EXPECT_EQ(request->text(), "value");
    for (const char* name : {"x-mixed-case", "X-Mixed-Case", "X-MIXED-CASE"}) {
        EXPECT_TRUE(request->hasResponseHeader(name)) << name;
        EXPECT_EQ(request->responseHeader(name), "Yes") << name;
    }
    EXPECT_TRUE(request->responseHeaders().count("x-mixed-case"));
    EXPECT_FALSE(request->hasResponseHeader("X-First-Hop"));  // belonged to the redirect
    EXPECT_FALSE(request->hasResponseHeader("Location"));
    // An absent header reads as an empty string; hasResponseHeader tells it apart from an empty
    // value.
    EXPECT_EQ(request->responseHeader("X-Absent"), "");
}

TEST_F(HttpClientTest, FailuresWithoutAnAnswerAreNetworkErrors) {
    const std::pair<const char*, std::string> cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(unusedPort()) + "/"},
        {"closed mid-body", url("/truncated")},
        {"protocol not allowed", "ftp://127.0.0.1:" + std::to_string(unusedPort()) + "/"},
        {"redirect to a protocol not allowed", url("/to-file")},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        auto request = HttpRequest::get(target);
        Received received;
        request->setBodyHandler(received.handler());
        send(request);
        ASSERT_TRUE(runUntilDone(request));
        EXPECT_TRUE(request->isNetworkError());
        EXPECT_FALSE(request->isHttpError());
        EXPECT_TRUE(request->failed());
        EXPECT_FALSE(request->error().empty());
        // /truncated delivers at most 100 of its promised 1000 bytes. Part of a body may reach a
        // handler before the failure, so a handler's data counts as whole only if the request did
        // not fail.
        EXPECT_LT(received.data.size(), 1000u);
    }
}

TEST_F(HttpClientTest, StoppingATransferMidBody) {
    enum class Stop { HandlerReturnsFalse, HandlerThrows, HandlerCallsAbort, AbortBetweenPolls };
    const std::tuple<const char*, Stop, const char*> cases[] = {
        {"handler returns false", Stop::HandlerReturnsFalse, "aborted by body handler"},
        {"handler throws", Stop::HandlerThrows, "body handler failed: disk full"},
        {"handler calls abort()", Stop::HandlerCallsAbort, "aborted"},
        {"abort() between polls", Stop::AbortBetweenPolls, "aborted"},
    };
    // 262,144 bytes, or four pieces of /endless, so the stop happens well inside the body.
    constexpr std::size_t kEnough = 256 << 10;
    for (const auto& [name, stop, expectedError] : cases) {
        SCOPED_TRACE(name);
        auto request = HttpRequest::get(url("/endless"));
        // The handler runs on the transfer thread; the test reads these between polls.
        std::atomic<std::size_t> received = 0;
        std::atomic<int> calls = 0;
        HttpRequest* raw = request.get();
        // The copy "stop = stop" is needed because C++17 lambdas cannot capture a structured
        // binding directly.
        request->setBodyHandler([&, stop = stop](const char*, std::size_t size) {
            ++calls;
            received += size;
            if (received < kEnough) return true;
            // Thrown on the transfer thread. The client has to catch it there and carry its text
            // into error(), since an escaping exception would end the process.
            if (stop == Stop::HandlerThrows) throw std::runtime_error("disk full");
            if (stop == Stop::HandlerCallsAbort) raw->abort();
            // After abort() this still returns true, so that case shows the abort alone ending the
            // transfer.
            return stop != Stop::HandlerReturnsFalse;
        });
        send(request);
        ASSERT_TRUE(runUntilDone(request, [&, stop = stop] {
            if (stop == Stop::AbortBetweenPolls && received >= kEnough) {
                request->abort();
                EXPECT_TRUE(request->isDone());  // at once, not on the next poll
            }
        }));
        EXPECT_TRUE(request->isNetworkError());
        EXPECT_EQ(request->error(), expectedError);
        EXPECT_EQ(client_->inFlight(), 0u);

        // /endless would go on sending, so 20 further polls without another handler call show that
        // the transfer has really stopped. The late abort() must also leave the first error text
        // in place.
        const int callsWhenDone = calls;
        pollFor(20);
        request->abort();  // harmless once done
        EXPECT_EQ(calls, callsWhenDone);
        EXPECT_EQ(request->error(), expectedError);
    }

    // The client is still healthy afterwards.
    auto after = send(HttpRequest::get(url("/hello")));
    ASSERT_TRUE(runUntilDone(after));
    EXPECT_EQ(after->text(), "hello world");
}

// A server that drips a few bytes a second does not keep a download open for ever: by default a
// transfer below 1 KiB/s for its low-speed time fails (the time shortened here).
TEST_F(HttpClientTest, ADripBelowTheLowSpeedLimitFails) {
    HttpClient::Limits limits;
    EXPECT_EQ(limits.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(limits.lowSpeedTime, 30s);
    // Shortens the time and keeps the default rate, so the request should fail after about a
    // second of dripping instead of thirty.
    limits.lowSpeedTime = 1s;
    client_->setLimits(limits);
    const auto drip = send(HttpRequest::get(url("/drip")));
    ASSERT_TRUE(runUntilDone(drip));
    EXPECT_TRUE(drip->isNetworkError());
    EXPECT_GT(drip->bytesReceived(), 0u) << "the drip moved, only too slowly";
}

TEST_F(HttpClientTest, SeveralRequestsAreInFlightAtOnce) {
    // The server answers none until all are waiting, so a client that ran them one after
    // another would end in 503s.
    std::vector<std::shared_ptr<HttpRequest>> requests;
    // Sized up front because the handlers point at its elements, and a growing vector would move
    // them.
    std::vector<Received> received(kTogether);
    for (int i = 0; i < kTogether; ++i) {
        requests.push_back(HttpRequest::get(url("/together?id=" + std::to_string(i))));
        // Odd ids use a handler and even ids use text(), so both kinds of transfer overlap.
        if (i % 2) requests.back()->setBodyHandler(received[i].handler());
        send(requests.back());
    }
    // Checked before the first poll: a request counts as in flight from send() on.
    EXPECT_EQ(client_->inFlight(), std::size_t(kTogether));
    ASSERT_TRUE(runUntilDone(requests));
    for (int i = 0; i < kTogether; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i]->status(), 200) << requests[i]->error();
        EXPECT_EQ(i % 2 ? received[i].data : requests[i]->text(), "together " + std::to_string(i));
    }
    EXPECT_EQ(client_->inFlight(), 0u);
}

// Transfers run on the client's own thread: a body arrives whole without any poll(), and the
// request ends, with its completion handler on the polling thread, only at the next poll().
TEST_F(HttpClientTest, TransfersRunBetweenPollsAndEndAtAPoll) {
    for (const bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "to handler" : "to text");
        auto request = HttpRequest::get(url("/big"));
        std::atomic<std::size_t> handed = 0;
        if (withHandler)
            request->setBodyHandler([&](const char*, std::size_t size) {
                handed += size;
                return true;
            });
        // A default-constructed id belongs to no thread, so it stays recognisable as "completion
        // handler not called yet".
        std::thread::id completedOn;
        request->setCompletionHandler([&](const HttpRequest&) { completedOn = std::this_thread::get_id(); });
        send(request);
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // Waits without calling poll(), so progress seen here can come only from the client's own
        // thread.
        while (request->bytesReceived() < bigBody().size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(request->bytesReceived(), bigBody().size());
        EXPECT_EQ(request->contentLength(), std::int64_t(bigBody().size()));
        EXPECT_EQ(handed, withHandler ? bigBody().size() : 0u);
        EXPECT_FALSE(request->isDone());  // not before a poll
        EXPECT_EQ(completedOn, std::thread::id());
        ASSERT_TRUE(runUntilDone(request));
        EXPECT_EQ(completedOn, std::this_thread::get_id());
        EXPECT_EQ(request->status(), 200) << request->error();
        EXPECT_TRUE(request->text() == (withHandler ? "" : bigBody()));
    }
}

TEST_F(HttpClientTest, RequestsOutliveTheClient) {
    // Makes the client the current one, so that the check below can show its destructor clearing
    // that pointer.
    HttpClient::setCurrent(client_.get());
    auto request = send(HttpRequest::get(url("/endless")));
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (request->bytesReceived() == 0 && std::chrono::steady_clock::now() < deadline) pollFor(1);
    // Makes sure that the transfer is under way before the client is destroyed.
    ASSERT_GT(request->bytesReceived(), 0u);

    // Destroying the client ends its open requests as aborted. The test's shared_ptr keeps the
    // request itself readable.
    client_.reset();
    EXPECT_EQ(HttpClient::current(), nullptr);
    EXPECT_TRUE(request->isDone());
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "aborted");
    request->abort();  // the client is gone: must not touch it
    EXPECT_EQ(request->error(), "aborted");
}

TEST_F(HttpClientTest, AbortBeforeSendAndSendTwice) {
    auto unsent = HttpRequest::get(url("/hello"));
    // Works without a client: an unsent request becomes done at once.
    unsent->abort();
    EXPECT_TRUE(unsent->isDone());
    EXPECT_EQ(unsent->error(), "aborted");
    client_->send(unsent);  // stays aborted, nothing goes out
    EXPECT_EQ(client_->inFlight(), 0u);

    auto request = send(HttpRequest::get(url("/hello")));
    EXPECT_THROW(client_->send(request), std::logic_error);
    EXPECT_THROW(client_->send(nullptr), std::invalid_argument);
    // The refused second send must leave the first one undisturbed, so the request still completes
    // normally.
    ASSERT_TRUE(runUntilDone(request));
    EXPECT_FALSE(request->failed());
}

TEST_F(HttpClientTest, LogNamesTheRequestButNotItsSecrets) {
    std::ostringstream log;
    auto logger = std::make_shared<spdlog::logger>("http-test", std::make_shared<spdlog::sinks::ostream_sink_st>(log));
    // The most detailed level, so the check covers whatever the client logs at the finer levels
    // too.
    logger->set_level(spdlog::level::trace);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    // Puts the old logger back on every way out, including the early return of a failed ASSERT. It
    // is declared after log and so destroyed first, which means the default logger no longer
    // writes to the stream when that goes away.
    struct Restore {
        std::shared_ptr<spdlog::logger> logger;
        ~Restore() { spdlog::set_default_logger(logger); }
    } restore{previous};

    std::string target = url("/hello");
    // Puts user name and password in front of the host, a form in which a URL itself carries
    // something that must not be logged.
    target.insert(target.find("127."), "user:pa55word@");
    auto request = HttpRequest::get(target);
    request->setHeader("Authorization", "Bearer s3cret-token");
    request->setHeader("Cookie", "session=c00kie");
    request->setHeader("X-Visible", "shown");
    send(request);
    ASSERT_TRUE(runUntilDone(request));
    ASSERT_EQ(request->status(), 200) << request->error();

    const std::string text = log.str();
    EXPECT_NE(text.find("GET"), std::string::npos) << text;
    EXPECT_NE(text.find("/hello -> 200"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Visible: shown"), std::string::npos) << text;
    for (const char* secret : {"s3cret", "c00kie", "pa55word"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
    }
}

}  // namespace
