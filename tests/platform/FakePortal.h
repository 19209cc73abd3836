/*
 * Gives a test a D-Bus session of its own with a scripted file chooser on it. PrivateBus has to be
 * built first, because FakePortal connects to its address and takes the portal's well-known name
 * before its constructor returns. From then on a thread owned by FakePortal reads the messages,
 * passes them through handle and sends the answers, while the test reads copies of the records
 * under mutex_. The reply script is fixed at construction, so one FakePortal answers every
 * OpenFile the same way.
 */
#pragma once
// A private session bus (a dbus-daemon of its own, on a socket in a scratch folder) and a small
// desktop portal of our own on it that answers the file chooser's calls as a test tells it: the
// portal's version, OpenFile with a request handle, then the Response signal on that handle with a
// code and URIs, or no answer at all. It records what it was asked. While a PrivateBus lives, the
// process's DBUS_SESSION_BUS_ADDRESS names it.

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/ToolTestSupport.h"

// posix_spawnp passes this on, so the daemon runs with the test process's own environment.
extern char** environ;

namespace portaltest {

namespace fs = std::filesystem;

// The constructor waits for the daemon's address line, so clients can connect as soon as it
// returns. The environment variable belongs to the whole process: the lifetimes of two buses have
// to nest for the outer value to come back correctly.
class PrivateBus {
public:
    PrivateBus() {
        const fs::path config = dir_.path() / "bus.conf";
        // unix:dir= lets the daemon choose a socket name inside the scratch folder. The policy has
        // to allow own="*", or FakePortal could not claim the portal's name.
        tooltest::writeFile(config,
                            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>session</type><listen>unix:dir=" +
                                dir_.path().string() +
                                "</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        int out[2];
        // O_CLOEXEC keeps both original ends out of the daemon; only the copy that dup2 makes on
        // its standard output survives the exec. With the parent's write end closed after the
        // spawn, the read loop meets end of file, instead of blocking, if the daemon exits without
        // printing a full line.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Its complaints about process limits it may not raise are no matter here.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string configArg = "--config-file=" + config.string();
        // --nofork keeps the daemon in the spawned process, so pid_ is the one to signal and reap.
        // --print-address=1 writes to descriptor 1, which is the pipe.
        std::vector<std::string> args{"dbus-daemon", configArg, "--nofork", "--nopidfile", "--print-address=1"};
        std::vector<char*> argv;
        // argv only borrows the strings' buffers, so args must stay alive and unchanged until the
        // spawn has returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Searches PATH for the program and returns an error number directly, without using errno.
        const int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("dbus-daemon does not start");
        }
        // The daemon prints its address once it listens.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
        // Copied before setenv can invalidate the pointer. An empty optional means the variable
        // was unset, which the destructor restores differently from a variable set to an empty
        // string.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        if (previous_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie stays behind, and it holds back the destruction of
        // dir_, where the socket lives, until the daemon has ended.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& address() const { return address_; }

private:
    tooltest::ScratchDir dir_;
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> previous_;
};

class FakePortal {
public:
    // How the chooser answers each OpenFile: a Response with this code and URIs, or nothing.
    struct Reply {
        unsigned code = 0;
        std::vector<std::string> uris;
        bool silent = false;
    };
    // What the portal was asked.
    struct Call {
        std::string title, token;
        // The defaults are the opposite of what a single-file modal request sends: modal turns
        // true and multiple turns false only if the options said so.
        bool modal = false, multiple = true;
        std::vector<std::string> filterLabels, filterTypes;
    };

    // The bus is needed only for its address, during construction. A private connection is not
    // registered by opening it, so dbus_bus_register has to come before the name request.
    // DO_NOT_QUEUE makes a name that is already taken an immediate failure instead of a place in
    // the queue.
    FakePortal(const PrivateBus& bus, Reply reply) : reply_(std::move(reply)) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(bus.address().c_str(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error) ||
            dbus_bus_request_name(connection_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            const std::string why = error.message ? error.message : "no connection";
            dbus_error_free(&error);
            throw std::runtime_error("the fake portal cannot take its name: " + why);
        }
        // Started last, in the body, when every member is initialised, including those declared
        // after thread_, and the name is already owned. The connection is then used by this thread
        // alone until the destructor has joined it.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePortal() {
        // The join comes before the close because serve still uses the connection. libdbus
        // requires a private connection to be closed explicitly before its last reference is
        // dropped.
        stop_ = true;
        thread_.join();
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    // Returns a copy, since the serving thread may append to the list as soon as the lock is
    // released.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    void serve() {
        // Each wait lasts at most 20 ms, so an idle thread notices stop_ within about that time.
        // The outer loop also ends when the connection is lost. One read can queue several
        // messages, hence the inner loop that drains them.
        while (!stop_ && dbus_connection_read_write(connection_, 20))
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                handle(m);
                dbus_message_unref(m);
            }
    }
    // Takes over the caller's reference: the message must not be used after this call. The flush
    // pushes it out now, without waiting for the next round of serve.
    void send(DBusMessage* m) {
        dbus_connection_send(connection_, m, nullptr);
        dbus_connection_flush(connection_);
        dbus_message_unref(m);
    }
    void handle(DBusMessage* m) {
        if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
            const char *iface = nullptr, *property = nullptr;
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
            // Only the file chooser's version exists here; other properties get an error, so the
            // caller is never left waiting.
            if (std::string(iface) != "org.freedesktop.portal.FileChooser" || std::string(property) != "version")
                return send(dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property"));
            DBusMessage* reply = dbus_message_new_method_return(m);
            DBusMessageIter args, variant;
            const dbus_uint32_t version = 4;
            dbus_message_iter_init_append(reply, &args);
            // Properties.Get returns its value inside a variant, so the number is wrapped with
            // signature "u" and not appended directly.
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
            dbus_message_iter_close_container(&args, &variant);
            return send(reply);
        }
        if (dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "OpenFile")) return openFile(m);
        if (dbus_message_is_method_call(m, "org.freedesktop.portal.Request", "Close")) {
            {
                std::lock_guard lock(mutex_);
                // Close is called on the request's own object, so the message path is the handle
                // that openFile gave out.
                closed_.push_back(dbus_message_get_path(m));
            }
            return send(dbus_message_new_method_return(m));
        }
        // Signals also arrive here, such as the bus's NameAcquired, and they must not be answered;
        // only unknown method calls get an error.
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL)
            send(dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not here"));
    }

    // OpenFile(s parent, s title, a{sv} options) -> o handle, then Response on the handle.
    void openFile(DBusMessage* m) {
        Call call;
        DBusMessageIter args;
        dbus_message_iter_init(m, &args);
        // Steps over the parent window argument, which is not recorded.
        dbus_message_iter_next(&args);
        const char* title = nullptr;
        dbus_message_iter_get_basic(&args, &title);
        call.title = title;
        dbus_message_iter_next(&args);
        DBusMessageIter dict;
        // The iterator's type becomes invalid at the end of the array, so an empty options
        // dictionary skips the loop.
        for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, value;
            dbus_message_iter_recurse(&dict, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &value);
            const std::string k = key;
            if (k == "handle_token") {
                const char* token = nullptr;
                dbus_message_iter_get_basic(&value, &token);
                call.token = token;
            } else if (k == "modal" || k == "multiple") {
                // libdbus writes a four-byte dbus_bool_t here; reading straight into a C++ bool
                // would overwrite its neighbours.
                dbus_bool_t b = FALSE;
                dbus_message_iter_get_basic(&value, &b);
                (k == "modal" ? call.modal : call.multiple) = b;
            } else if (k == "filters") {
                readFilters(value, call);
            }
        }
        // The caller can work out the handle in advance from its unique name and its token: sender
        // ":1.42" with token "t7" becomes ".../request/1_42/t7". The colon goes and dots become
        // underscores because object paths allow neither.
        std::string sender = dbus_message_get_sender(m);
        sender.erase(0, 1);
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
        {
            // Recorded before the reply goes out, so a test whose client has seen the handle
            // already finds the call in calls().
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        DBusMessage* reply = dbus_message_new_method_return(m);
        const char* path = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        send(reply);
        if (reply_.silent) return;

        DBusMessage* signal = dbus_message_new_signal(path, "org.freedesktop.portal.Request", "Response");
        // Addressed to the caller alone, as a reply would be, instead of being broadcast to
        // whoever has a matching rule.
        dbus_message_set_destination(signal, dbus_message_get_sender(m));
        DBusMessageIter out, results, entry, variant, uris;
        dbus_message_iter_init_append(signal, &out);
        const dbus_uint32_t code = reply_.code;
        dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
        // Without URIs the results stay an empty dictionary, with no "uris" key at all. The array
        // itself is still opened and closed, because the signal's signature needs it.
        if (!reply_.uris.empty()) {
            const char* key = "uris";
            dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            for (const auto& u : reply_.uris) {
                const char* s = u.c_str();
                dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &s);
            }
            // Containers close in the reverse of the order they were opened; a parent cannot be
            // appended to while a child is open.
            dbus_message_iter_close_container(&variant, &uris);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&results, &entry);
        }
        dbus_message_iter_close_container(&out, &results);
        send(signal);
    }

    // a(sa(us)): each filter's label, each pattern's "kind:text".
    static void readFilters(DBusMessageIter& value, Call& call) {
        // Both lists are flat: two filters with two patterns each give two labels and four types,
        // with no link between them. A pattern of kind 1 and text "image/png" is stored as
        // "1:image/png".
        DBusMessageIter filters;
        for (dbus_message_iter_recurse(&value, &filters); dbus_message_iter_get_arg_type(&filters) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&filters)) {
            DBusMessageIter filter, patterns;
            dbus_message_iter_recurse(&filters, &filter);
            const char* label = nullptr;
            dbus_message_iter_get_basic(&filter, &label);
            call.filterLabels.push_back(label);
            dbus_message_iter_next(&filter);
            for (dbus_message_iter_recurse(&filter, &patterns);
                 dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
                DBusMessageIter pattern;
                dbus_message_iter_recurse(&patterns, &pattern);
                dbus_uint32_t kind = 0;
                dbus_message_iter_get_basic(&pattern, &kind);
                dbus_message_iter_next(&pattern);
                const char* text = nullptr;
                dbus_message_iter_get_basic(&pattern, &text);
                call.filterTypes.push_back(std::to_string(kind) + ":" + text);
            }
        }
    }

    Reply reply_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::string> closed_;
};

}  // namespace portaltest
