#include "tools/ContentServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace tools {
namespace {

constexpr std::size_t kStreamChunk = 64 * 1024;

// True when path is base itself or lies below it; both must be canonical.
bool isWithin(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // the empty last element of a base ending in '/'
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

// A request path for a log line: control characters and other non-printable bytes escaped.
std::string printable(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

void setPlainStatus(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

ContentServer::ContentServer(Options options) : options_(std::move(options)) {
    std::error_code ec;
    root_ = fs::canonical(options_.root, ec);
    if (ec || !fs::is_directory(root_)) {
        throw std::runtime_error("site folder " + options_.root.string() + " is not a directory");
    }
}

ContentServer::~ContentServer() { stop(); }

int ContentServer::start() {
    if (server_) throw std::runtime_error("content server is already running");
    server_ = std::make_unique<httplib::Server>();
    // The library's default also sets SO_REUSEPORT, which would let a second server bind a port
    // that is in use and quietly share its connections; a taken port must be an error.
    server_->set_socket_options([](int socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    installRoutes();

    const int bound = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                                         : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (bound <= 0) {
        server_.reset();
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    }
    port_ = bound;

    auto finished = std::make_shared<std::atomic<bool>>(false);
    listener_ = std::thread([server = server_.get(), finished] {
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
        throw std::runtime_error("content server on " + options_.host + ":" + std::to_string(port_) +
                                 " stopped at once");
    }
    spdlog::info("content server: serving {} at {}", root_.string(), baseUrl());
    return port_;
}

void ContentServer::stop() {
    if (!server_) return;
    server_->stop();
    if (listener_.joinable()) listener_.join();
    server_.reset();
}

bool ContentServer::isRunning() const { return server_ && server_->is_running(); }

std::string ContentServer::baseUrl() const {
    const bool ipv6 = options_.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + options_.host + "]" : options_.host;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

void ContentServer::installRoutes() {
    // Every GET and HEAD is dispatched here rather than through the library's regex routes, so
    // that all request paths, however long or odd, meet the same checks.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
            setPlainStatus(response, 405, "Method Not Allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        serveFile(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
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
    switch (resolution.kind) {
    case Resolution::Kind::Outside:
        spdlog::warn("content server: refused {} (outside the site folder)", printable(request.path));
        setPlainStatus(response, 403, "Forbidden");
        return;
    case Resolution::Kind::NotFound:
        setPlainStatus(response, 404, "Not Found");
        return;
    case Resolution::Kind::File:
        break;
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
    response.set_content_provider(
        static_cast<std::size_t>(size), type,
        [stream, file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::array<char, kStreamChunk> buffer;
            const std::size_t want = std::min(length, buffer.size());
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(stream->gcount());
            if (got != want) {
                // The file shrank while being sent; end the connection rather than send less
                // than the Content-Length promised.
                spdlog::error("content server: {} changed while being sent", file.string());
                return false;
            }
            return sink.write(buffer.data(), got);
        });
}

}  // namespace tools
