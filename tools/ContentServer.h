#pragma once
// The embedded content server: serves the files of one site folder (ROOT) over HTTP GET and
// HEAD, the way a static web server would serve the same folder in production, plus the one
// logging endpoint of the content server, the song request.
//
// - Only files inside ROOT are ever served. The request path is percent-decoded by the HTTP
//   layer, joined to ROOT and resolved with weakly_canonical (which follows symlinks), and the
//   result must still lie inside the canonical ROOT; "..", absolute paths and symlinks leading
//   out all end there, with 403.
// - A directory serves its index.html when it has one, else 404. Missing files are 404.
// - Files are streamed from disk with their Content-Length (HEAD too, without the body); they
//   are never read into memory whole. The Content-Type is guessed from the extension.
// - GET /api.php whose first query key is "song_request" is the song request: answered 200 with
//   {"status":"ok"} and appended as one JSON line {"time":"<UTC ISO 8601>","params":{...}} (the
//   query parameters in their order, percent-decoded; a repeated key gives an array) to the song
//   request log, or written to the log on standard error when there is none. A line that cannot
//   be written is a 500, never an "ok".
// - An access log, when asked for, gets one line per answer: "METHOD PATH STATUS BYTES", PATH as
//   the client sent it without the query, BYTES the body bytes actually sent.
// - Fault switches for tests (Faults) can be set at start and changed while running; each
//   request sees them as they were when it arrived. The hold fault keeps matching requests
//   unanswered until the test releases them, so a test can act while a request is in flight
//   without guessing how long it takes.
//
// The listener runs on its own thread (with the HTTP library's worker pool behind it): start()
// binds and returns the port, stop() (or the destructor) stops and joins. Idle keep-alive
// connections are dropped after one second, so stop() does not wait long for them. Answers go
// out without Nagle's delay (TCP_NODELAY), so a second request on a kept-alive connection is not
// held up by the client's delayed acknowledgement. SIGPIPE is blocked in the server's threads, so
// a client that goes away in the middle of a body cannot end the process.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tools {

class ContentServer {
public:
    // GET and HEAD requests whose percent-decoded path matches `pattern` (ECMAScript syntax,
    // found anywhere in the path unless anchored) are answered `status` with a short text body.
    struct StatusFault {
        std::string pattern;
        int status = 500;  // 200 to 599
    };

    // Requests that are held, not answered, until releaseAll() or stop().
    struct HoldFault {
        std::string pattern;  // GET and HEAD whose decoded path matches, as for StatusFault
        // Where a request stops: before its answer (nullopt), or after this many bytes of a file
        // body longer than that, with the head and those bytes sent (a download part way, at a
        // known point).
        std::optional<std::uint64_t> afterBytes{};
    };

    // Faults for tests; all off by default.
    struct Faults {
        bool headWithoutContentLength = false;  // HEAD answers carry no Content-Length
        // GET answers of files carry no Content-Length and end by closing the connection, as a
        // server without length or chunking does; with closeAfterBytes the client then cannot
        // tell the cut body from a whole one.
        bool getWithoutContentLength = false;
        std::vector<StatusFault> statusFor{};  // the first matching rule wins
        // A file body is cut after this many bytes by closing the connection (the client sees a
        // body shorter than its Content-Length, a network error).
        std::optional<std::uint64_t> closeAfterBytes{};
        int delayMs = 0;  // every answer waits this long first (stop() cuts it short with a 503)
        // File bodies trickle out at about this many bytes a second (0: as fast as possible), so
        // a download stays in flight long enough to watch its progress or cancel it.
        std::uint64_t bytesPerSecond = 0;
        // stop() answers a request held before its answer 503 and ends a body held part way.
        std::optional<HoldFault> hold{};
    };

    struct Options {
        std::filesystem::path root;
        std::string host = "127.0.0.1";
        int port = 0;                            // 0 picks a free port
        std::filesystem::path songRequestLog{};  // empty: song requests go to the log on stderr
        std::filesystem::path accessLog{};       // empty: no access log
        Faults faults{};
    };

    // Where a request path leads.
    struct Resolution {
        enum class Kind { File, NotFound, Outside };
        Kind kind = Kind::NotFound;
        std::filesystem::path file;  // canonical path of the file, for Kind::File
    };

    // Throws std::runtime_error when root is not an existing directory, std::invalid_argument for
    // faults that setFaults would refuse.
    explicit ContentServer(Options options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds, opens the log files (appending), starts the listener thread and returns the bound
    // port. Throws std::runtime_error when the address cannot be bound, a log file cannot be
    // opened or the server is already running.
    int start();
    // Stops listening and joins the listener thread. Harmless when not running.
    void stop();

    bool isRunning() const;
    int port() const { return port_; }
    const std::string& host() const { return options_.host; }
    // "http://HOST:PORT/" (IPv6 hosts in brackets); valid after start().
    std::string baseUrl() const;
    const std::filesystem::path& root() const { return root_; }

    // Fault switches, at any time, from any thread; they apply from the next request on.
    // setFaults and setStatusFor throw std::invalid_argument (and change nothing) for a pattern
    // that is not a valid regular expression, a status outside 200..599 or a negative delay;
    // setHold throws the same for a pattern that is not a regular expression.
    void setFaults(const Faults& faults);
    Faults faults() const;
    void setHeadWithoutContentLength(bool on);
    void setStatusFor(const std::vector<StatusFault>& rules);
    void setCloseAfterBytes(std::optional<std::uint64_t> bytes);
    void setDelayMs(int milliseconds);
    void setBytesPerSecond(std::uint64_t bytesPerSecond);
    void setHold(std::optional<HoldFault> hold);

    // Lets every request held now go on. Requests that arrive later are held again while the hold
    // fault is on (setHold(std::nullopt) ends it).
    void releaseAll();
    // How many requests are held right now (released ones no longer count).
    std::size_t heldCount() const;
    // Waits until at least `count` requests are held. A test that expected them and waits in vain
    // gets std::runtime_error after kHoldWaitLimit, rather than hanging.
    void waitUntilHeld(std::size_t count) const;
    static constexpr std::chrono::seconds kHoldWaitLimit{30};

    // Maps a decoded request path ("/uploads/json/x.json") to a file inside the root.
    Resolution resolve(const std::string& requestPath) const;

    // Content-Type for a file name by its extension (case-insensitive); application/octet-stream
    // for anything unknown.
    static std::string contentTypeFor(const std::filesystem::path& file);

private:
    struct FaultState;
    class LogFile;

    void installRoutes();
    void serveFile(const httplib::Request& request, httplib::Response& response) const;
    void answerSongRequest(const httplib::Request& request, httplib::Response& response) const;
    void logAccess(const httplib::Request& request, const httplib::Response& response) const;
    // Validates and compiles; throws std::invalid_argument (see setFaults).
    static std::shared_ptr<const FaultState> compileFaults(const Faults& faults);
    std::shared_ptr<const FaultState> currentFaults() const;
    // Sleeps up to `milliseconds`; false when cut short because the server is being stopped.
    bool pause(int milliseconds) const;
    // Holds the calling request for `path` (`what` names it in the log) until releaseAll(), unless
    // the hold no longer covers the path; false when the server is being stopped instead.
    bool holdHere(const std::string& what, const std::string& path) const;

    Options options_;
    std::filesystem::path root_;  // canonical
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;

    mutable std::mutex faultsMutex_;
    std::shared_ptr<const FaultState> faults_;  // replaced whole, never changed in place

    std::unique_ptr<LogFile> songRequestLog_;
    std::unique_ptr<LogFile> accessLog_;

    // Stopping, fault delays and held requests.
    mutable std::mutex waitMutex_;
    mutable std::condition_variable wake_;  // on stop, release and each newly held request
    bool stopping_ = false;
    std::uint64_t releaseRound_ = 0;  // counts releaseAll() calls
    mutable std::size_t held_ = 0;    // held in the current round
};

}  // namespace tools
