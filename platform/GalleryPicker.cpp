/*
 * Lets the user pick an image through interchangeable pickers, one of which is installed per
 * context. Each pickImage returns a shared ticket, and the caller looks at it later for the
 * answer. A scripted pick is answered before it returns, a zenity pick by a reader thread once the
 * child process ends, and an in-app pick by whoever takes the pending ticket. Failures to start a
 * chooser are answered as cancelled, so a ticket isn't left open by them.
 */
#include "platform/GalleryPicker.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/LogText.h"
#include "platform/PortalPicker.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

// The first answer stands and later ones are ignored. The mutex lets a reader thread answer while
// another thread polls.
void PickTicket::answer(std::optional<fs::path> picked) {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answered_ = true;
    picked_ = std::move(picked);
}

bool PickTicket::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

// Empty both before an answer and after a cancelled pick; answered() tells the two apart.
std::optional<fs::path> PickTicket::picked() const {
    std::lock_guard lock(mutex_);
    return picked_;
}

GalleryPicker& GalleryPicker::current() {
    State& s = state();
    // Also the way back after install(nullptr): the next use makes a scripted picker with no
    // answers queued.
    if (!s.picker) s.picker = std::make_unique<ScriptedPicker>();
    return *s.picker;
}

void GalleryPicker::install(std::unique_ptr<GalleryPicker> picker) {
    spdlog::info("gallery picker: {}", picker ? picker->name() : "scripted");
    state().picker = std::move(picker);
}

std::unique_ptr<GalleryPicker> GalleryPicker::desktopChooser() {
    std::string noPortal;
    if (auto portal = PortalPicker::connect(&noPortal)) return portal;
    spdlog::info("gallery: no desktop portal file chooser ({})", noPortal);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Walks the colon-separated entries. For "/usr/bin:/bin", start 0 and end 8 give /usr/bin,
    // then start 9 and end 13 give /bin, and start 14 ends the loop. Empty entries are skipped.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "zenity";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return std::make_unique<ZenityPicker>(candidate);
        start = end + 1;
    }
    return nullptr;
}

// ---- scripted ----------------------------------------------------------------------------------

std::shared_ptr<PickTicket> ScriptedPicker::pickImage(const std::string& title, const std::string&) {
    auto ticket = std::make_shared<PickTicket>();
    if (answers_.empty()) {
        spdlog::info("gallery \"{}\": no scripted answer left, cancelled", title);
        ticket->answer(std::nullopt);
        return ticket;
    }
    fs::path next = std::move(answers_.front());
    answers_.pop_front();
    spdlog::info("gallery \"{}\": picked {}", title, printable(next.string()));
    ticket->answer(std::move(next));
    return ticket;
}

// ---- zenity ------------------------------------------------------------------------------------

std::vector<std::string> ZenityPicker::arguments(const std::string& title, const std::string& mimeType) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
    if (mimeType == "image/*" || mimeType.starts_with("image/"))
        args.push_back("--file-filter=Images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG");
    return args;
}

ZenityPicker::~ZenityPicker() {
    std::vector<std::shared_ptr<Running>> running;
    {
        // The list is taken out under the lock, so the joins below run without holding it.
        std::lock_guard lock(mutex_);
        running.swap(running_);
    }
    for (auto& r : running) {
        // Ending the chooser closes its end of the pipe; the reader then sees end of file, answers
        // the ticket as cancelled and can be joined.
        if (r->pid > 0) ::kill(r->pid, SIGTERM);
        if (r->reader.joinable()) r->reader.join();
    }
}

std::shared_ptr<PickTicket> ZenityPicker::pickImage(const std::string& title, const std::string& mimeType) {
    auto ticket = std::make_shared<PickTicket>();
    const std::vector<std::string> args = arguments(title, mimeType);
    std::vector<char*> argv;
    // These pointers borrow from args, which must stay unchanged until the spawn has returned.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both ends out of other child processes. A stray copy of the write end
    // would keep the reader from ever seeing end of file.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        spdlog::error("gallery: no pipe for the file chooser; the pick is cancelled");
        ticket->answer(std::nullopt);
        return ticket;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate doesn't inherit close-on-exec, so the child keeps the pipe as its standard
    // output only.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    auto running = std::make_shared<Running>();
    // posix_spawn returns the error number itself instead of setting errno, hence rc in the log.
    const int rc = posix_spawn(&running->pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        spdlog::error("gallery: {} did not start ({}); the pick is cancelled", program_.string(), rc);
        ticket->answer(std::nullopt);
        return ticket;
    }
    // The chooser's answer is its standard output (the path and a newline) and its exit status
    // (0 picked, anything else closed without a pick); read on a thread of its own.
    running->reader = std::thread([running = running.get(), fd = out[0], ticket] {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
        int status = 0;
        // Reaps the child, which would otherwise stay a zombie, and retries when a signal
        // interrupts the wait.
        while (::waitpid(running->pid, &status, 0) < 0 && errno == EINTR) {}
        running->pid = -1;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Trailing line ends are gone by now, so a newline still inside means the output isn't one
        // plain path, and it counts as no pick.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty() && text.find('\n') == std::string::npos) {
            spdlog::info("gallery: picked {}", printable(text));
            ticket->answer(fs::path(text));
        } else {
            spdlog::info("gallery: the file chooser was closed without a pick");
            ticket->answer(std::nullopt);
        }
    });
    // The reader holds only a raw pointer to its Running, so the list must own the entry until the
    // destructor has joined the thread.
    std::lock_guard lock(mutex_);
    running_.push_back(std::move(running));
    return ticket;
}

// ---- in-app ------------------------------------------------------------------------------------

std::shared_ptr<PickTicket> InAppPicker::pickImage(const std::string& title, const std::string&) {
    // Whoever holds the replaced ticket sees a cancelled pick instead of waiting forever.
    if (pending_ && !pending_->answered()) pending_->answer(std::nullopt);  // one pick at a time
    pending_ = std::make_shared<PickTicket>();
    title_ = title;
    return pending_;
}

std::shared_ptr<PickTicket> InAppPicker::pending() const {
    return pending_ && !pending_->answered() ? pending_ : nullptr;
}

}  // namespace platform
