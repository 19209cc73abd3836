#pragma once
// Helpers for the tools tests: a scratch folder, whole files read and written, a raw HTTP/1.1
// client on a plain socket (so that request targets reach the server exactly as written, with
// "..", "%2e" and all), and a child process runner with pipes for standard input, output and
// error.

#include <arpa/inet.h>
#include <algorithm>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "glimmora-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file's bytes; "" when it cannot be read.
inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-case
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The status line and headers of an answer, without the blank line that ends them.
inline HttpAnswer parseHttpHead(const std::string& head) {
    HttpAnswer answer;
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    answer.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1));
    while (lineEnd != std::string::npos) {
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            answer.headers[name] = value;
        }
        lineEnd = next;
    }
    return answer;
}

// Sends one request with "Connection: close" and reads the answer to the end.
inline HttpAnswer rawHttp(int port, const std::string& method, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    const std::size_t headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos) throw std::runtime_error("no complete HTTP answer");
    HttpAnswer answer = parseHttpHead(raw.substr(0, headerEnd));
    answer.body = raw.substr(headerEnd + 4);
    return answer;
}

// One client connection on a plain socket, for what rawHttp cannot do: several requests on one
// keep-alive connection, reading part of a body, going away in the middle of one.
class RawConnection {
public:
    explicit RawConnection(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        timeval timeout{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Set before connecting, so that the window stays small and the server must wait for us.
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect failed");
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends "METHOD TARGET" as a keep-alive request.
    void send(const std::string& method, const std::string& target) {
        if (!sendBytes(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
            throw std::runtime_error("send failed");
    }

    // Sends `bytes` as they are (part of a request, say); false when the connection is gone.
    bool sendBytes(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads the head of the next answer and up to `maxBody` bytes of its body (all of it, by its
    // Content-Length, when maxBody is npos); a HEAD answer has none.
    HttpAnswer receive(bool head, std::size_t maxBody = std::string::npos) {
        while (buffer_.find("\r\n\r\n") == std::string::npos) {
            if (!fill()) throw std::runtime_error("connection closed before a complete head");
        }
        const std::size_t headEnd = buffer_.find("\r\n\r\n");
        HttpAnswer answer = parseHttpHead(buffer_.substr(0, headEnd));
        buffer_.erase(0, headEnd + 4);
        std::size_t want = 0;
        if (!head && !answer.header("content-length").empty()) want = std::stoul(answer.header("content-length"));
        want = std::min(want, maxBody);
        while (buffer_.size() < want && fill()) {}
        const std::size_t take = std::min(want, buffer_.size());
        answer.body = buffer_.substr(0, take);
        buffer_.erase(0, take);
        return answer;
    }

    // Reads `count` more bytes as they come, after a receive() that stopped part way through a
    // body; fewer when the connection closes (or the receive timeout runs out) first.
    std::string receiveBytes(std::size_t count) {
        while (buffer_.size() < count && fill()) {}
        const std::string bytes = buffer_.substr(0, std::min(count, buffer_.size()));
        buffer_.erase(0, bytes.size());
        return bytes;
    }

    // Waits for the server to close the connection, dropping anything still in flight: true when
    // it did, false when the receive timeout ran out first.
    bool closedByServer() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            return errno != EAGAIN && errno != EWOULDBLOCK;  // a reset counts as closed
        }
    }

    // The connection's own port on 127.0.0.1, which the server sees as the peer's.
    int localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("getsockname failed");
        return ntohs(address.sin_port);
    }

    // Goes away at once with a reset, as a client that crashes or is killed does.
    void abort() {
        linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd_);
        fd_ = -1;
    }

private:
    bool fill() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    int fd_ = -1;
    std::string buffer_;
};

// A child process with its standard streams on pipes.
class ChildProcess {
public:
    // env: variables to set (value) or remove (nullopt) in the child's copy of the environment.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& env = {}) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        // A child that dies early must not take the test down when its input pipe is written.
        ::signal(SIGPIPE, SIG_IGN);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // The environment is built before fork: between fork and exec only async-signal-safe
        // calls are allowed, and the test process may have other threads.
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
        }
        for (const auto& [name, value] : env) {
            if (value) envStrings.push_back(name + "=" + *value);
        }
        std::vector<char*> envp;
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeFd(stdin_);
        closeFd(stdout_);
        closeFd(stderr_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes `input`, closes standard input and collects both outputs until the child closes them.
    void communicate(const std::string& input) {
        std::size_t written = 0;
        if (input.empty()) closeFd(stdin_);
        while (stdout_ >= 0 || stderr_ >= 0) {
            std::vector<pollfd> fds;
            if (stdin_ >= 0) fds.push_back({stdin_, POLLOUT, 0});
            if (stdout_ >= 0) fds.push_back({stdout_, POLLIN, 0});
            if (stderr_ >= 0) fds.push_back({stderr_, POLLIN, 0});
            // A child silent for a minute hangs: longer than the 30 s that `glimmora make` itself
            // waits on a stalled download before it says so.
            if (::poll(fds.data(), fds.size(), 60000) <= 0) throw std::runtime_error("child process hangs");
            for (const pollfd& p : fds) {
                if (!p.revents) continue;
                if (p.fd == stdin_) {
                    const ssize_t n = ::write(stdin_, input.data() + written, input.size() - written);
                    if (n <= 0) {
                        closeFd(stdin_);
                        continue;
                    }
                    written += static_cast<std::size_t>(n);
                    if (written == input.size()) closeFd(stdin_);
                } else {
                    drain(p.fd == stdout_ ? stdout_ : stderr_, p.fd == stdout_ ? out_ : err_);
                }
            }
        }
    }

    // Reads standard output up to the first newline (returned without it), or nullopt on timeout/EOF.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out_.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stdout_ < 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            drain(stdout_, out_);
        }
        const std::size_t newline = out_.find('\n');
        std::string line = out_.substr(0, newline);
        out_.erase(0, newline + 1);
        return line;
    }

    // Reads standard error until it holds `text` (kept for err()); false on timeout or EOF first.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (err_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stderr_ < 0) return false;
            pollfd p{stderr_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            drain(stderr_, err_);
        }
        return true;
    }

    // Waits for the child to end; returns its exit status, or 128 + signal when a signal ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits up to `timeout`; nullopt when the child is still running then.
    std::optional<int> waitFor(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            ::usleep(10000);
        }
    }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    static void drain(int& fd, std::string& into) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            closeFd(fd);
        else
            into.append(buffer, static_cast<std::size_t>(n));
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string out_;
    std::string err_;
};

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun runTool(const std::vector<std::string>& argv, const std::string& input,
                       const std::map<std::string, std::optional<std::string>>& env = {}) {
    ChildProcess child(argv, env);
    child.communicate(input);
    ToolRun run;
    run.status = child.wait();
    run.out = child.out();
    run.err = child.err();
    return run;
}

}  // namespace tooltest
