/*
 * Asks the desktop's file chooser portal for one image over D-Bus and turns its answer into a
 * local path. A probe of the portal's version decides whether a picker is created at all. Each
 * pick then runs on a thread of its own with its own bus connection: it subscribes to the Response
 * signal, calls OpenFile, and polls until the signal, an error, a timeout or the picker's
 * destruction ends it. The result reaches the caller through a shared ticket, which gets an empty
 * answer when the pick is cancelled.
 */
#include "platform/PortalPicker.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include <dbus/dbus.h>
#include <spdlog/spdlog.h>

#include "platform/LogText.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// How long the portal may take to hand out a request (or tell its version); the user's choice
// itself takes as long as it takes.
constexpr int kReplyTimeoutMs = 10000;
// How often a waiting pick looks whether the picker is going away.
constexpr int kPollMs = 100;

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection to the session bus, closed when dropped.
struct Bus {
    DBusConnection* connection = nullptr;
    // libdbus requires a private connection to be closed before its last reference is dropped; a
    // null pointer means it never opened.
    ~Bus() {
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

bool openBus(Bus& bus, std::string& why) {
    // Without a session bus libdbus would try to start one (autolaunch): never from the app. The
    // address is read at each connection (libdbus keeps the first one it saw for its own).
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        why = "no session bus";
        return false;
    }
    DBusError error;
    dbus_error_init(&error);
    // A private connection gives each pick its own message queue, so no other thread can pop the
    // reply it waits for.
    bus.connection = dbus_connection_open_private(address, &error);
    if (bus.connection) {
        // Losing the bus must not end the process: the waiting loop sees the disconnect and
        // cancels the pick instead.
        dbus_connection_set_exit_on_disconnect(bus.connection, FALSE);
        // Registering obtains the unique bus name that requestPath builds on; when it fails, the
        // caller's Bus still closes the connection.
        if (dbus_bus_register(bus.connection, &error)) return true;
    }
    why = error.message ? error.message : "no session bus";
    dbus_error_free(&error);
    return false;
}

bool appendString(DBusMessageIter& into, const std::string& text) {
    const char* s = text.c_str();
    return dbus_message_iter_append_basic(&into, DBUS_TYPE_STRING, &s);
}

// One entry of an a{sv} dictionary whose value is a boolean or a string.
bool appendEntry(DBusMessageIter& dict, const char* key, int type, const void* value) {
    // The variant's signature is the one type code as text, "b" for a boolean or "s" for a string;
    // value then points to a dbus_bool_t or to a char pointer.
    const char signature[2] = {static_cast<char>(type), '\0'};
    DBusMessageIter entry, variant;
    // Containers close in the reverse of the order they opened. The chain stops at the first call
    // that fails, which here means out of memory, and the message is then dropped unsent.
    return dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
           dbus_message_iter_append_basic(&variant, type, value) &&
           dbus_message_iter_close_container(&entry, &variant) && dbus_message_iter_close_container(&dict, &entry);
}

// One filter (sa(us)): its label and MIME types (kind 1 in the portal's filter format).
bool appendFilter(DBusMessageIter& into, const std::string& label, const std::vector<std::string>& types) {
    DBusMessageIter filter, patterns;
    if (!dbus_message_iter_open_container(&into, DBUS_TYPE_STRUCT, nullptr, &filter) || !appendString(filter, label) ||
        !dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns))
        return false;
    for (const auto& type : types) {
        DBusMessageIter pattern;
        const dbus_uint32_t mimeKind = 1;
        if (!dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern) ||
            !dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &mimeKind) || !appendString(pattern, type) ||
            !dbus_message_iter_close_container(&patterns, &pattern))
            return false;
    }
    return dbus_message_iter_close_container(&filter, &patterns) && dbus_message_iter_close_container(&into, &filter);
}

// The chooser's filter for a MIME type: for images, the kinds the app decodes.
std::vector<std::string> filterTypes(const std::string& mimeType) {
    if (mimeType == "image/*") return {"image/png", "image/jpeg"};
    return {mimeType};
}

// The options a{sv} of OpenFile: our request token, a modal single pick, the one filter.
bool appendOptions(DBusMessageIter& args, const std::string& token, const std::string& mimeType) {
    DBusMessageIter dict;
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
    const char* tokenText = token.c_str();
    const dbus_bool_t yes = TRUE, no = FALSE;
    const std::string label = mimeType.starts_with("image/") ? "Images" : mimeType;
    // The filters entry is written out here because appendEntry handles only basic values. Its
    // iterators nest as entry, variant, array, and close from the inside out.
    DBusMessageIter entry, variant, filters;
    const char* key = "filters";
    return appendEntry(dict, "handle_token", DBUS_TYPE_STRING, &tokenText) &&
           appendEntry(dict, "modal", DBUS_TYPE_BOOLEAN, &yes) &&
           appendEntry(dict, "multiple", DBUS_TYPE_BOOLEAN, &no) &&
           dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant) &&
           dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters) &&
           appendFilter(filters, label, filterTypes(mimeType)) &&
           dbus_message_iter_close_container(&variant, &filters) &&
           dbus_message_iter_close_container(&entry, &variant) && dbus_message_iter_close_container(&dict, &entry) &&
           dbus_message_iter_close_container(&args, &dict);
}

// The request object the portal makes for our token: its path follows from our bus name.
std::string requestPath(DBusConnection* bus, const std::string& token) {
    std::string sender = dbus_bus_get_unique_name(bus);
    // The bus name :1.42 gives the path element 1_42: an object path can hold neither colons nor
    // dots.
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kObject) + "/request/" + sender + "/" + token;
}

bool watchResponse(DBusConnection* bus, const std::string& handle) {
    const std::string rule = "type='signal',sender='" + std::string(kService) + "',interface='" + kRequest +
                             "',member='Response',path='" + handle + "'";
    DBusError error;
    dbus_error_init(&error);
    // Passing an error makes this call wait for the bus's reply, so the rule is active once it
    // returns.
    dbus_bus_add_match(bus, rule.c_str(), &error);
    const bool ok = !dbus_error_is_set(&error);
    if (!ok) {
        spdlog::warn("gallery portal: cannot watch the answer: {}", error.message ? error.message : "");
        dbus_error_free(&error);
    }
    return ok;
}

// The Response signal's answer: the code and, for a pick, the first URI of "uris".
struct Answer {
    dbus_uint32_t code = 2;
    std::string uri;
};

Answer readResponse(DBusMessage* signal) {
    Answer answer;
    // The signal carries a uint32 and an a{sv}. Each type is checked before its value is read,
    // because libdbus writes through the pointer according to the type in the message, not the
    // variable's.
    DBusMessageIter args;
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        return answer;
    dbus_message_iter_get_basic(&args, &answer.code);
    if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) return answer;
    DBusMessageIter dict;
    for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &uris);
        // Only the first element is read, the pick being single; an empty array leaves uri empty,
        // which fileOfUri refuses.
        if (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            answer.uri = uri;
        }
    }
    return answer;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<fs::path> PortalPicker::fileOfUri(const std::string& uri) {
    std::string rest;
    // Cutting at 7, or at 16 with localhost, keeps the slash that begins the path.
    if (uri.starts_with("file:///"))
        rest = uri.substr(7);
    else if (uri.starts_with("file://localhost/"))
        rest = uri.substr(16);
    else
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie within the text: in /a%4 the escape has only one, so hi and lo are
        // both -1. In /a%20b they are 2 and 0, giving 32, a space.
        const int hi = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
        const int lo = hi >= 0 ? hexDigit(rest[i + 2]) : -1;
        if (lo < 0) return std::nullopt;
        const char c = static_cast<char>(hi * 16 + lo);
        // A zero byte would end the path early in calls that take C strings, naming another file
        // than the URI did.
        if (c == '\0') return std::nullopt;
        path += c;
        i += 2;
    }
    return fs::path(path);
}

std::unique_ptr<PortalPicker> PortalPicker::connect(std::string* why) {
    std::string reason;
    Bus bus;
    if (openBus(bus, reason)) {
        // The portal's FileChooser answers its "version" property: then it can choose files.
        Message call(dbus_message_new_method_call(kService, kObject, "org.freedesktop.DBus.Properties", "Get"));
        DBusMessageIter args;
        bool built = false;
        if (call) {
            dbus_message_iter_init_append(call.get(), &args);
            built = appendString(args, kChooser) && appendString(args, "version");
        }
        DBusError error;
        dbus_error_init(&error);
        if (!built) {
            reason = "out of memory";
        } else if (Message reply(
                       dbus_connection_send_with_reply_and_block(bus.connection, call.get(), kReplyTimeoutMs, &error));
                   reply) {
            // The version's value is not looked at: an error reply makes the call return null, so
            // a reply here shows that the interface exists. This connection closes on return, as
            // each pick opens its own.
            return std::unique_ptr<PortalPicker>(new PortalPicker());
        } else {
            reason = error.message ? error.message : "no answer";
            dbus_error_free(&error);
        }
    }
    if (why) *why = reason;
    return nullptr;
}

PortalPicker::~PortalPicker() {
    // Set before joining, since the waiting threads look at it between polls, then close their
    // choosers and cancel. The list is swapped out so that the joins happen without holding the
    // mutex.
    stopping_ = true;
    std::vector<std::unique_ptr<Waiting>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(waiting_);
    }
    for (auto& w : waiting)
        if (w->thread.joinable()) w->thread.join();
}

std::shared_ptr<PickTicket> PortalPicker::pickImage(const std::string& title, const std::string& mimeType) {
    auto ticket = std::make_shared<PickTicket>();
    std::lock_guard lock(mutex_);
    // Picks that have been answered leave their threads to be joined here.
    std::erase_if(waiting_, [](std::unique_ptr<Waiting>& w) {
        // Setting done is the thread's last act, so this join barely waits although the mutex is
        // held. A pick still open is kept.
        if (!w->done) return false;
        w->thread.join();
        return true;
    });
    const std::string token = "glimmora" + std::to_string(::getpid()) + "_" + std::to_string(++picks_);
    auto waiting = std::make_unique<Waiting>();
    // The thread keeps this raw pointer. It stays valid while the vector grows or erases others,
    // because the vector holds pointers and an element is destroyed only after its thread is
    // joined.
    Waiting* w = waiting.get();
    w->thread = std::thread([this, w, ticket, title, mimeType, token] {
        wait(ticket, title, mimeType, token);
        w->done = true;
    });
    waiting_.push_back(std::move(waiting));
    return ticket;
}

// Runs on the pick's own thread. Each return answers the ticket exactly once, with the file or
// through cancelled, so whoever holds it is not left without an answer.
void PortalPicker::wait(std::shared_ptr<PickTicket> ticket, std::string title, std::string mimeType,
                        std::string token) {
    auto cancelled = [&](const std::string& why) {
        spdlog::info("gallery portal: {}; the pick is cancelled", why);
        ticket->answer(std::nullopt);
    };
    Bus bus;
    std::string why;
    if (!openBus(bus, why)) return cancelled(why);
    // The answer is watched before it is asked for, so that it cannot come before the watch.
    std::string handle = requestPath(bus.connection, token);
    if (!watchResponse(bus.connection, handle)) return cancelled("no answer can be received");

    Message call(dbus_message_new_method_call(kService, kObject, kChooser, "OpenFile"));
    bool built = false;
    if (call) {
        DBusMessageIter args;
        dbus_message_iter_init_append(call.get(), &args);
        built = appendString(args, "") && appendString(args, title) && appendOptions(args, token, mimeType);
    }
    // libdbus fills in the call's serial, which tells its reply from other messages on this
    // connection.
    dbus_uint32_t serial = 0;
    if (!built || !dbus_connection_send(bus.connection, call.get(), &serial)) return cancelled("out of memory");

    bool handed = false;  // the portal has answered the call with its request
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!stopping_) {
        // Waits at most kPollMs for traffic and queues what arrives without dispatching it, so the
        // loop below pops the messages itself. False means disconnected.
        if (!dbus_connection_read_write(bus.connection, kPollMs)) return cancelled("the session bus went away");
        for (Message m(dbus_connection_pop_message(bus.connection)); m;
             m.reset(dbus_connection_pop_message(bus.connection))) {
            const int type = dbus_message_get_type(m.get());
            if (type == DBUS_MESSAGE_TYPE_ERROR && dbus_message_get_reply_serial(m.get()) == serial) {
                const char* name = dbus_message_get_error_name(m.get());
                return cancelled(std::string("the file chooser refused the call: ") + (name ? name : "?"));
            }
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_get_reply_serial(m.get()) == serial) {
                handed = true;
                // This will point into the message, so it is copied into handle before the message
                // is released.
                const char* path = nullptr;
                if (dbus_message_get_args(m.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) &&
                    handle != path) {
                    // A portal that names its request otherwise: its answer comes there.
                    handle = path;
                    if (!watchResponse(bus.connection, handle)) return cancelled("no answer can be received");
                }
                continue;
            }
            // This does not depend on handed: the predicted path is watched from the start, so a
            // Response that overtakes the method reply is still taken. The path check passes over
            // signals of other requests.
            if (dbus_message_is_signal(m.get(), kRequest, "Response") &&
                dbus_message_has_path(m.get(), handle.c_str())) {
                const Answer answer = readResponse(m.get());
                // Code 0 is a pick and 1 a chooser closed by the user. A signal that readResponse
                // could not read keeps its default of 2 and ends here too.
                if (answer.code != 0)
                    return cancelled(answer.code == 1 ? "the file chooser was closed without a pick"
                                                      : "the file chooser ended without a pick");
                const auto file = fileOfUri(answer.uri);
                if (!file) return cancelled("the chooser's answer " + printable(answer.uri) + " is not a local file");
                spdlog::info("gallery portal: picked {}", printable(file->string()));
                ticket->answer(*file);
                return;
            }
        }
        if (!handed && std::chrono::steady_clock::now() > deadline) return cancelled("the file chooser did not answer");
    }
    // The picker is going away with the chooser still open: close it.
    Message close(dbus_message_new_method_call(kService, handle.c_str(), kRequest, "Close"));
    // Flushed because the connection closes when this method returns, and a message still queued
    // would be lost. No reply is awaited.
    if (close && dbus_connection_send(bus.connection, close.get(), nullptr)) dbus_connection_flush(bus.connection);
    cancelled("the app stopped waiting for the file chooser");
}

}  // namespace platform
