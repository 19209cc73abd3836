#pragma once
// The embedded content server: serves the files of one site folder (ROOT) over HTTP GET, the way
// a static web server would serve the same folder in production.
//
// - Only files inside ROOT are ever served. The request path is percent-decoded by the HTTP
//   layer, joined to ROOT and resolved with weakly_canonical (which follows symlinks), and the
//   result must still lie inside the canonical ROOT; "..", absolute paths and symlinks leading
//   out all end there, with 403.
// - A directory serves its index.html when it has one, else 404. Missing files are 404.
// - Files are streamed from disk with their Content-Length; they are never read into memory
//   whole. The Content-Type is guessed from the extension.
//
// The listener runs on its own thread (with the HTTP library's worker pool behind it): start()
// binds and returns the port, stop() (or the destructor) stops and joins.

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tools {

class ContentServer {
public:
    struct Options {
        std::filesystem::path root;
        std::string host = "127.0.0.1";
        int port = 0;  // 0 picks a free port
    };

    // Where a request path leads.
    struct Resolution {
        enum class Kind { File, NotFound, Outside };
        Kind kind = Kind::NotFound;
        std::filesystem::path file;  // canonical path of the file, for Kind::File
    };

    // Throws std::runtime_error when root is not an existing directory.
    explicit ContentServer(Options options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds, starts the listener thread and returns the bound port. Throws std::runtime_error
    // when the address cannot be bound or the server is already running.
    int start();
    // Stops listening and joins the listener thread. Harmless when not running.
    void stop();

    bool isRunning() const;
    int port() const { return port_; }
    const std::string& host() const { return options_.host; }
    // "http://HOST:PORT/" (IPv6 hosts in brackets); valid after start().
    std::string baseUrl() const;
    const std::filesystem::path& root() const { return root_; }

    // Maps a decoded request path ("/uploads/json/x.json") to a file inside the root.
    Resolution resolve(const std::string& requestPath) const;

    // Content-Type for a file name by its extension (case-insensitive); application/octet-stream
    // for anything unknown.
    static std::string contentTypeFor(const std::filesystem::path& file);

private:
    void installRoutes();
    void serveFile(const httplib::Request& request, httplib::Response& response) const;

    Options options_;
    std::filesystem::path root_;  // canonical
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
};

}  // namespace tools
