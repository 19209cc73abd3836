#include "tools/ContentServer.h"

#include "tools/ToolTestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/tcp.h>

#include <csignal>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using tooltest::rawHttp;
using tooltest::writeFile;

std::string allByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string pseudoRandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

std::vector<std::string> fileLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the app's HTTP client (libcurl) makes of an answer.
struct CurlResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    curl_off_t contentLength = -1;  // -1: no Content-Length
    std::string body;
};

CurlResult curlFetch(const std::string& url, bool head, long timeoutSeconds = 30) {
    CurlResult result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, head ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* body) {
            static_cast<std::string*>(body)->append(data, size * count);
            return size * count;
        });
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &result.contentLength);
    curl_easy_cleanup(curl);
    return result;
}

// SIGPIPE at its default (ending the process) for the life of the object, whatever other tests
// in this process set, so that a write to a closed connection would show.
class DefaultSigpipe {
public:
    DefaultSigpipe() { previous_ = std::signal(SIGPIPE, SIG_DFL); }
    ~DefaultSigpipe() { std::signal(SIGPIPE, previous_); }
    DefaultSigpipe(const DefaultSigpipe&) = delete;
    DefaultSigpipe& operator=(const DefaultSigpipe&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

// A site folder with the content layout, next to files that must never be served:
//   scratch/secret.txt, scratch/site-secret/s.txt (a sibling whose name starts like the root's)
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(site() / "index.html", "<h1>site</h1>");
        writeFile(site() / "uploads/json/homecontents.json", R"([{"Name":"Cake"}])");
        writeFile(site() / "images/home_contents/cake.png", allByteValues());
        writeFile(site() / "uploads/previewvideo/home_contents/big.mp4", bigFile());
        writeFile(site() / "uploads/android/magic_contents/cake", "package");
        writeFile(site() / "empty.txt", "");
        writeFile(site() / "noindex/a.txt", "a");
        writeFile(site() / "withindex/index.html", "<p>inner</p>");
        fs::create_directories(site() / "trap");
        fs::create_symlink("../uploads/json/homecontents.json", site() / "images/linked.json");
        fs::create_symlink("../secret.txt", site() / "out-file");
        fs::create_symlink("../site-secret", site() / "out-dir");
        fs::create_symlink("../../secret.txt", site() / "trap/index.html");
        writeFile(scratch_.path() / "secret.txt", "TOP-SECRET-1");
        writeFile(scratch_.path() / "site-secret/s.txt", "TOP-SECRET-2");
        fs::create_directories(logs());

        server_ = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site()});
        port_ = server_->start();
    }

    fs::path site() const { return scratch_.path() / "site"; }
    fs::path logs() const { return scratch_.path() / "logs"; }
    std::string url(const std::string& path) const { return server_->baseUrl() + path; }
    void restartWith(tools::ContentServer::Options options) {
        server_->stop();
        options.root = site();
        server_ = std::make_unique<tools::ContentServer>(std::move(options));
        port_ = server_->start();
    }
    static const std::string& bigFile() {
        static const std::string bytes = pseudoRandomBytes(3 * 1024 * 1024 + 123);  // many stream chunks
        return bytes;
    }

    tooltest::ScratchDir scratch_;
    std::unique_ptr<tools::ContentServer> server_;
    int port_ = 0;
};

TEST_F(ContentServerTest, ServesFilesWithLengthTypeAndExactBytes) {
    struct Case {
        std::string target;
        std::string body;
        std::string type;
    };
    const Case cases[] = {
        {"/uploads/json/homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/images/home_contents/cake.png", allByteValues(), "image/png"},
        {"/uploads/previewvideo/home_contents/big.mp4", bigFile(), "video/mp4"},
        {"/uploads/android/magic_contents/cake", "package", "application/octet-stream"},
        {"/empty.txt", "", "text/plain; charset=utf-8"},
        {"/uploads/json/homecontents.json?v=3", R"([{"Name":"Cake"}])", "application/json"},
        {"/uploads//json/./homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/uploads/json/../json/homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/images/linked.json", R"([{"Name":"Cake"}])", "application/json"},  // symlink inside the site
        {"/", "<h1>site</h1>", "text/html; charset=utf-8"},
        {"/withindex/", "<p>inner</p>", "text/html; charset=utf-8"},
        {"/withindex", "<p>inner</p>", "text/html; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const tooltest::HttpAnswer answer = rawHttp(port_, "GET", c.target);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-length"), std::to_string(c.body.size()));
        EXPECT_EQ(answer.header("content-type"), c.type);
        EXPECT_TRUE(answer.body == c.body) << "body of " << answer.body.size() << " bytes differs";
    }
}

TEST_F(ContentServerTest, HeadGivesLengthWithoutBody) {
    const tooltest::HttpAnswer answer = rawHttp(port_, "HEAD", "/uploads/previewvideo/home_contents/big.mp4");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-length"), std::to_string(bigFile().size()));
    EXPECT_TRUE(answer.body.empty());

    // On one keep-alive connection: had a body followed the HEAD, the next answer would not
    // start with a status line.
    tooltest::RawConnection connection(port_);
    connection.send("HEAD", "/uploads/previewvideo/home_contents/big.mp4");
    EXPECT_EQ(connection.receive(true).header("content-length"), std::to_string(bigFile().size()));
    connection.send("GET", "/uploads/json/homecontents.json");
    const tooltest::HttpAnswer next = connection.receive(false);
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, R"([{"Name":"Cake"}])");

    const CurlResult probe = curlFetch(url("uploads/previewvideo/home_contents/big.mp4"), true);
    EXPECT_EQ(probe.code, CURLE_OK);
    EXPECT_EQ(probe.contentLength, static_cast<curl_off_t>(bigFile().size()));
    EXPECT_TRUE(probe.body.empty());
}

// The address settings put two slashes after the base address for some folders.
TEST_F(ContentServerTest, DoubleSlashAfterTheBaseAddressServesTheSameFile) {
    const CurlResult result = curlFetch(url("/images/home_contents/cake.png"), false);
    EXPECT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.body == allByteValues());
}

TEST_F(ContentServerTest, SongRequestsAreAnsweredOkAndLoggedOneJsonLineEach) {
    restartWith({.songRequestLog = logs() / "songs.jsonl"});
    const std::string query =
        "song_request&request_name=05%20May%2C2024&request_email=a.b%40example.org"
        "&request_song_name=Tum%20%26%20Hum%3D1%2B1&request_singer_name=&request_movie_name=Line%0Abreak"
        "&request_plateform=Android";
    const tooltest::HttpAnswer answer = rawHttp(port_, "GET", "/api.php?" + query);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(answer.body), nlohmann::json::parse(R"({"status":"ok"})"));

    // Concurrent requests, each its own whole line.
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([this, i] {
            for (int j = 0; j < 5; ++j) {
                rawHttp(port_, "GET",
                        "/api.php?song_request&request_name=" + std::to_string(i * 5 + j) +
                            "&request_song_name=" + std::string(3000, 'x'));
            }
        });
    }
    for (std::thread& t : clients) t.join();
    // Not song requests: a HEAD (no side effects), another api.php call, a query that merely
    // mentions song_request.
    EXPECT_EQ(rawHttp(port_, "HEAD", "/api.php?" + query).status, 200);
    EXPECT_EQ(rawHttp(port_, "GET", "/api.php?other=1").status, 404);
    EXPECT_EQ(rawHttp(port_, "GET", "/api.php?x=1&song_request").status, 404);
    EXPECT_EQ(rawHttp(port_, "GET", "/uploads/api.php?song_request").status, 404);
    // Bytes that are not UTF-8 still make one valid line.
    EXPECT_EQ(rawHttp(port_, "GET", "/api.php?song_request&request_name=%FF%FE").status, 200);
    server_->stop();

    const std::vector<std::string> lines = fileLines(logs() / "songs.jsonl");
    ASSERT_EQ(lines.size(), 1u + 40u + 1u);
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    std::set<std::string> names;
    for (const std::string& line : lines) {
        const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(line);
        EXPECT_TRUE(std::regex_match(entry.at("time").get<std::string>(), utc)) << line;
        names.insert(entry.at("params").value("request_name", ""));
    }
    const nlohmann::ordered_json first = nlohmann::ordered_json::parse(lines.front());
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(
        R"({"song_request":"","request_name":"05 May,2024","request_email":"a.b@example.org",
            "request_song_name":"Tum & Hum=1+1","request_singer_name":"","request_movie_name":"Line\nbreak",
            "request_plateform":"Android"})");
    EXPECT_EQ(first.at("params").dump(), expected.dump());  // keys in the order sent
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(names.count(std::to_string(i))) << i;
    EXPECT_EQ(nlohmann::json::parse(lines.back()).at("params").at("request_name"), "\xEF\xBF\xBD\xEF\xBF\xBD");

    // A log that cannot be opened stops the start; without a log the request is still ok.
    EXPECT_THROW(tools::ContentServer({site(), "127.0.0.1", 0, scratch_.path() / "no-dir" / "songs.jsonl"}).start(),
                 std::runtime_error);
    restartWith({});
    EXPECT_EQ(rawHttp(port_, "GET", "/api.php?" + query).status, 200);
}

TEST_F(ContentServerTest, AccessLogHasOneLinePerAnswerWithTheBytesSent) {
    restartWith({.accessLog = logs() / "access.log"});
    rawHttp(port_, "GET", "/uploads/json/homecontents.json?v=1");
    rawHttp(port_, "HEAD", "/uploads/previewvideo/home_contents/big.mp4");
    rawHttp(port_, "GET", "/nope.json");
    rawHttp(port_, "DELETE", "/empty.txt");
    rawHttp(port_, "GET", "/api.php?song_request&request_name=x");
    rawHttp(port_, "GET", "/../secret.txt");
    server_->setCloseAfterBytes(1000);
    rawHttp(port_, "GET", "/uploads/previewvideo/home_contents/big.mp4");
    server_->stop();

    EXPECT_EQ(fileLines(logs() / "access.log"), (std::vector<std::string>{
                                                    "GET /uploads/json/homecontents.json 200 17",
                                                    "HEAD /uploads/previewvideo/home_contents/big.mp4 200 0",
                                                    "GET /nope.json 404 10",
                                                    "DELETE /empty.txt 405 19",
                                                    "GET /api.php 200 15",
                                                    "GET /../secret.txt 403 10",
                                                    "GET /uploads/previewvideo/home_contents/big.mp4 200 1000",
                                                }));
}

TEST_F(ContentServerTest, HeadWithoutContentLengthFault) {
    const std::string big = "/uploads/previewvideo/home_contents/big.mp4";
    server_->setHeadWithoutContentLength(true);
    for (const std::string& target : {big, std::string("/uploads/json/homecontents.json"), std::string("/nope")}) {
        SCOPED_TRACE(target);
        const tooltest::HttpAnswer head = rawHttp(port_, "HEAD", target);
        EXPECT_EQ(head.headers.count("content-length"), 0u);
        EXPECT_EQ(head.headers.count("transfer-encoding"), 0u);
        EXPECT_TRUE(head.body.empty());
    }
    const CurlResult probe = curlFetch(url(big.substr(1)), true);
    EXPECT_EQ(probe.code, CURLE_OK);
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.contentLength, -1);
    const tooltest::HttpAnswer get = rawHttp(port_, "GET", big);  // GET unchanged
    EXPECT_EQ(get.header("content-length"), std::to_string(bigFile().size()));
    EXPECT_TRUE(get.body == bigFile());

    server_->setHeadWithoutContentLength(false);
    EXPECT_EQ(rawHttp(port_, "HEAD", big).header("content-length"), std::to_string(bigFile().size()));
}

TEST_F(ContentServerTest, StatusFaultsAnswerMatchingPaths) {
    server_->setStatusFor({{R"(homecontents\.json$)", 503}, {"^/images/", 404}, {"big", 200}});
    struct Case {
        std::string method, target;
        int status;
        bool fileBody;
    };
    const Case cases[] = {
        {"GET", "/uploads/json/homecontents.json", 503, false},
        {"HEAD", "/uploads/json/homecontents.json", 503, false},
        {"GET", "/images/home_contents/cake.png", 404, false},
        {"GET", "/uploads/previewvideo/home_contents/big.mp4", 200, false},  // 200 with a small body
        {"GET", "/uploads/android/magic_contents/cake", 200, true},
        {"GET", "/api.php?song_request", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const tooltest::HttpAnswer answer = rawHttp(port_, c.method, c.target);
        EXPECT_EQ(answer.status, c.status);
        if (c.fileBody)
            EXPECT_EQ(answer.body, "package");
        else if (c.method == "GET")
            EXPECT_LT(answer.body.size(), 100u);
    }
    const CurlResult failed = curlFetch(url("uploads/json/homecontents.json"), false);
    EXPECT_EQ(failed.status, 503);

    EXPECT_THROW(server_->setStatusFor({{"(", 500}}), std::invalid_argument);
    EXPECT_THROW(server_->setStatusFor({{"x", 99}}), std::invalid_argument);
    EXPECT_THROW(server_->setStatusFor({{"x", 600}}), std::invalid_argument);
    EXPECT_THROW(server_->setDelayMs(-1), std::invalid_argument);
    EXPECT_EQ(server_->faults().statusFor.size(), 3u);  // a refused change leaves the rules

    server_->setStatusFor({});
    EXPECT_EQ(rawHttp(port_, "GET", "/uploads/json/homecontents.json").status, 200);
    EXPECT_THROW(tools::ContentServer({.root = site(), .faults = {.statusFor = {{"[", 500}}}}), std::invalid_argument);
}

TEST_F(ContentServerTest, CloseAfterBytesCutsBodiesWithANetworkError) {
    const std::string big = "/uploads/previewvideo/home_contents/big.mp4";
    for (std::uint64_t cut : {std::uint64_t{1000}, std::uint64_t{0}, std::uint64_t{65536 + 17}}) {
        SCOPED_TRACE(cut);
        server_->setCloseAfterBytes(cut);
        const tooltest::HttpAnswer answer = rawHttp(port_, "GET", big);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-length"), std::to_string(bigFile().size()));
        EXPECT_TRUE(answer.body == bigFile().substr(0, cut)) << answer.body.size() << " bytes";
        const CurlResult fetched = curlFetch(url(big.substr(1)), false);
        EXPECT_EQ(fetched.code, CURLE_PARTIAL_FILE);
        EXPECT_EQ(fetched.body.size(), cut);
        // HEAD is unchanged.
        EXPECT_EQ(rawHttp(port_, "HEAD", big).header("content-length"), std::to_string(bigFile().size()));
    }
    // Files no longer than the cut come whole.
    server_->setCloseAfterBytes(7);
    EXPECT_EQ(curlFetch(url("uploads/android/magic_contents/cake"), false).body, "package");
    server_->setCloseAfterBytes(std::nullopt);
    const CurlResult whole = curlFetch(url(big.substr(1)), false);
    EXPECT_EQ(whole.code, CURLE_OK);
    EXPECT_TRUE(whole.body == bigFile());
}

TEST_F(ContentServerTest, DelayStillAnswersAndStopCutsItShort) {
    server_->setDelayMs(20);
    EXPECT_EQ(rawHttp(port_, "GET", "/empty.txt").status, 200);

    // A delay far longer than the client waits: unless stop() ends it, the client times out. The
    // request is held first, so it is known to have arrived; once released it goes into the delay.
    server_->setDelayMs(10 * 60 * 1000);
    server_->setHold(tools::ContentServer::HoldFault{"cake"});
    tooltest::RawConnection waiting(port_);
    waiting.send("GET", "/uploads/android/magic_contents/cake");
    server_->waitUntilHeld(1);
    server_->releaseAll();
    server_->stop();
    const tooltest::HttpAnswer answer = waiting.receive(false);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body.size(), std::stoul(answer.header("content-length")));
}

TEST_F(ContentServerTest, HeldRequestsWaitForReleaseAndStopCutsThemShort) {
    using Hold = tools::ContentServer::HoldFault;
    const std::string big = "/uploads/previewvideo/home_contents/big.mp4";
    EXPECT_THROW(server_->setHold(Hold{"("}), std::invalid_argument);
    EXPECT_FALSE(server_->faults().hold.has_value());

    // Held before the answer: GET and HEAD of matching paths; other paths are served meanwhile.
    server_->setHold(Hold{"^/uploads/android/"});
    tooltest::RawConnection get(port_), head(port_);
    get.send("GET", "/uploads/android/magic_contents/cake");
    head.send("HEAD", "/uploads/android/magic_contents/cake");
    server_->waitUntilHeld(2);
    EXPECT_EQ(rawHttp(port_, "GET", "/uploads/json/homecontents.json").status, 200);
    EXPECT_EQ(server_->heldCount(), 2u);
    server_->releaseAll();
    EXPECT_EQ(get.receive(false).body, "package");
    EXPECT_EQ(head.receive(true).header("content-length"), "7");
    EXPECT_EQ(server_->heldCount(), 0u);

    // Held part way through a file body: the head and exactly that many bytes are out.
    server_->setHold(Hold{"big|magic_contents", 100000});
    tooltest::RawConnection partWay(port_);
    partWay.send("GET", big);
    server_->waitUntilHeld(1);
    const tooltest::HttpAnswer firstPart = partWay.receive(false, 100000);
    EXPECT_EQ(firstPart.header("content-length"), std::to_string(bigFile().size()));
    EXPECT_TRUE(firstPart.body == bigFile().substr(0, 100000));
    // Released, the rest follows; bodies no longer than the point are not held.
    server_->releaseAll();
    EXPECT_TRUE(firstPart.body + partWay.receiveBytes(bigFile().size() - 100000) == bigFile());
    EXPECT_EQ(rawHttp(port_, "GET", "/uploads/android/magic_contents/cake").body, "package");

    // stop() answers a request held before its answer 503 and ends a body held part way.
    tooltest::RawConnection cutBody(port_), cutAnswer(port_);
    cutBody.send("GET", big);
    server_->waitUntilHeld(1);
    server_->setHold(Hold{"cake"});
    cutAnswer.send("GET", "/uploads/android/magic_contents/cake");
    server_->waitUntilHeld(2);
    server_->stop();
    EXPECT_EQ(cutAnswer.receive(false).status, 503);
    const tooltest::HttpAnswer cut = cutBody.receive(false);
    EXPECT_EQ(cut.status, 200);
    EXPECT_TRUE(cut.body == bigFile().substr(0, 100000)) << cut.body.size() << " bytes";
}

TEST_F(ContentServerTest, BandwidthTricklesTheExactBytesAndStopEndsIt) {
    server_->setBytesPerSecond(2000);  // pieces of 100 bytes
    EXPECT_TRUE(curlFetch(url("images/home_contents/cake.png"), false).body == allByteValues());

    // A trickle in progress (released from a hold, so known to be under way) ends with stop().
    server_->setHold(tools::ContentServer::HoldFault{"big", 1000});
    tooltest::RawConnection slow(port_);
    slow.send("GET", "/uploads/previewvideo/home_contents/big.mp4");
    server_->waitUntilHeld(1);
    server_->releaseAll();
    server_->stop();
    const tooltest::HttpAnswer cut = slow.receive(false);
    EXPECT_EQ(cut.header("content-length"), std::to_string(bigFile().size()));
    EXPECT_LT(cut.body.size(), bigFile().size());
    EXPECT_TRUE(cut.body == bigFile().substr(0, cut.body.size()));
}

// SIGPIPE stays at its default here, so that any write the server made on a dead connection
// without protection would end the test process.
TEST_F(ContentServerTest, ClientsGoingAwayLeaveTheServerRunning) {
    DefaultSigpipe sigpipe;
    // Larger than the socket buffers, so that the server is still writing when the client goes.
    writeFile(site() / "uploads/music/music_contents/huge.zip", std::string(24 * 1024 * 1024, 'z'));
    for (int i = 0; i < 4; ++i) {
        tooltest::RawConnection client(port_, 4096);
        client.send("GET", "/uploads/music/music_contents/huge.zip");
        EXPECT_EQ(client.receive(false, 10).status, 200);
        if (i % 2) client.abort();  // a reset, else a plain close with unread data
    }
    // Gone before the answer has started: held until the client has gone, then answered.
    server_->setHold(tools::ContentServer::HoldFault{"^/(uploads|nope)"});
    for (const char* target : {"/uploads/music/music_contents/huge.zip", "/nope.json"}) {
        tooltest::RawConnection client(port_);
        client.send("GET", target);
        server_->waitUntilHeld(1);
        client.abort();
        server_->releaseAll();
    }
    server_->setHold(std::nullopt);
    // Still alive, and still serving.
    EXPECT_EQ(rawHttp(port_, "GET", "/uploads/json/homecontents.json").status, 200);
    server_->stop();
}

TEST_F(ContentServerTest, IdleKeepAliveConnectionsDoNotHoldUpStop) {
    tooltest::RawConnection idle(port_);
    idle.send("GET", "/empty.txt");
    const tooltest::HttpAnswer answer = idle.receive(false);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("keep-alive").rfind("timeout=1,", 0), 0u) << answer.header("keep-alive");
    server_->stop();
    EXPECT_FALSE(server_->isRunning());
    EXPECT_TRUE(idle.closedByServer());
}

// Clients that send a request's head a byte at a time hold a connection each; the server keeps
// answering everybody else meanwhile and cuts the slow ones off once their head is overdue.
TEST_F(ContentServerTest, ClientsDrippingTheirHeadsNeitherStopServingNorStayConnected) {
    constexpr int kSlowClients = 100;
    std::vector<std::unique_ptr<tooltest::RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<tooltest::RawConnection>(port_));
        slow.back()->sendBytes("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::atomic<bool> dripping = true;
    std::thread drip([&] {
        while (dripping) {
            for (auto& connection : slow) connection->sendBytes("X");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // Generous bounds: a server held up by the slow clients would not answer at all.
    for (const char* path : {"uploads/json/homecontents.json", "images/home_contents/cake.png"}) {
        SCOPED_TRACE(path);
        const CurlResult answer = curlFetch(url(path), false, 5);
        EXPECT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
        EXPECT_EQ(answer.status, 200);
    }

    // Still dripping, each is closed by the server (a receive gives up after 20 s).
    int closed = 0;
    for (auto& connection : slow) closed += connection->closedByServer() ? 1 : 0;
    dripping = false;
    drip.join();
    EXPECT_EQ(closed, kSlowClients);
}

TEST_F(ContentServerTest, AKeptAliveConnectionIsClosedAfterItsHundredthAnswer) {
    tooltest::RawConnection connection(port_);
    for (int i = 1; i <= 100; ++i) {
        connection.send("GET", "/empty.txt");
        const tooltest::HttpAnswer answer = connection.receive(false);
        ASSERT_EQ(answer.status, 200) << "answer " << i;
        if (i < 100) ASSERT_NE(answer.header("connection"), "close") << "answer " << i;
    }
    EXPECT_TRUE(connection.closedByServer());
}

// The server's end of one client connection, found among this process's sockets by its two
// ports (the server runs in the test's process); -1 when there is none.
int serverSocketOf(int serverPort, int clientPort) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (ntohs(local.sin_port) == serverPort && ntohs(peer.sin_port) == clientPort) return fd;
    }
    return -1;
}

// Answers go out in more than one write (head, then body pieces). With Nagle's algorithm on, a
// write that follows one not yet acknowledged waits for the client's delayed ACK (40 ms on
// Linux), so every second request on a kept-alive connection would be that much late. Timing it
// would be flaky; the option on the server's accepted socket is what decides it, so that is read.
TEST_F(ContentServerTest, AcceptedConnectionsSendWithoutNagleDelay) {
    tooltest::RawConnection connection(port_);
    for (const char* target : {"/uploads/json/homecontents.json", "/images/home_contents/cake.png"}) {
        SCOPED_TRACE(target);
        connection.send("GET", target);
        EXPECT_EQ(connection.receive(false).status, 200);
    }
    const int accepted = serverSocketOf(port_, connection.localPort());
    ASSERT_GE(accepted, 0) << "the server's end of the connection was not found";
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

TEST_F(ContentServerTest, MissingFilesAndDirectoriesWithoutIndexAre404) {
    for (const char* target :
         {"/nope.json", "/uploads/json/missing.json", "/uploads/json/", "/noindex", "/noindex/", "/empty.txt/more"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(rawHttp(port_, "GET", target).status, 404);
    }
}

TEST_F(ContentServerTest, NothingOutsideTheRootIsServed) {
    const std::string absoluteSecret = (scratch_.path() / "secret.txt").string();
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"/../secret.txt", 403},
        {"/%2e%2e/secret.txt", 403},
        {"/%2E%2E%2Fsecret.txt", 403},
        {"/..%2fsecret.txt", 403},
        {"/uploads/../../secret.txt", 403},
        {"/uploads/json/%2e%2e/%2e%2e/../secret.txt", 403},
        {"/../site-secret/s.txt", 403},  // sibling folder sharing the root's name as a prefix
        {"/../site/../secret.txt", 403},
        {"/out-file", 403},       // symlink to a file outside
        {"/out-dir/s.txt", 403},  // through a symlinked folder outside
        {"/trap/", 403},          // index.html is a symlink outside
        {"/secret.txt%00.json", 403},
        // An absolute path is taken relative to the root, where it does not exist.
        {"/" + absoluteSecret, 404},
        {"/%2F" + absoluteSecret.substr(1), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const tooltest::HttpAnswer answer = rawHttp(port_, "GET", c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.find("TOP-SECRET"), std::string::npos);
    }
}

TEST_F(ContentServerTest, OtherMethodsAreNotAllowed) {
    EXPECT_EQ(rawHttp(port_, "DELETE", "/uploads/json/homecontents.json").status, 405);
    EXPECT_TRUE(fs::exists(site() / "uploads/json/homecontents.json"));
}

TEST_F(ContentServerTest, ServesConcurrentClients) {
    std::vector<std::thread> clients;
    std::vector<int> ok(6, 0);
    for (std::size_t i = 0; i < ok.size(); ++i) {
        clients.emplace_back([&, i] {
            const tooltest::HttpAnswer answer = rawHttp(port_, "GET", "/uploads/previewvideo/home_contents/big.mp4");
            ok[i] = answer.status == 200 && answer.body == bigFile();
        });
    }
    for (std::thread& t : clients) t.join();
    for (int result : ok) EXPECT_TRUE(result);
}

TEST_F(ContentServerTest, LifecycleAndAddresses) {
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(server_->isRunning());
    EXPECT_EQ(server_->baseUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/");
    EXPECT_EQ(server_->root(), fs::canonical(site()));

    tools::ContentServer clash({site(), "127.0.0.1", port_});
    EXPECT_THROW(clash.start(), std::runtime_error);
    EXPECT_THROW(server_->start(), std::runtime_error);  // already running

    server_->stop();
    EXPECT_FALSE(server_->isRunning());
    server_->stop();  // harmless twice
    EXPECT_THROW(rawHttp(port_, "GET", "/"), std::runtime_error);

    port_ = server_->start();  // and it starts again
    EXPECT_EQ(rawHttp(port_, "GET", "/empty.txt").status, 200);

    EXPECT_THROW(tools::ContentServer({scratch_.path() / "no-such-folder"}), std::runtime_error);
    EXPECT_THROW(tools::ContentServer({scratch_.path() / "secret.txt"}), std::runtime_error);
}

TEST(ContentServerTypes, ContentTypeFromExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.json", "application/json"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"A.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.mp4", "video/mp4"},
        {"a.mp3", "audio/mpeg"},
        {"a.zip", "application/zip"},
        {"a.html", "text/html; charset=utf-8"},
        {"a.txt", "text/plain; charset=utf-8"},
        {"a", "application/octet-stream"},
        {"a.velto3d", "application/octet-stream"},
        {"json", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tools::ContentServer::contentTypeFor(name), type);
    }
}

}  // namespace
