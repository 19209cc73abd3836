/*
 * Asks the desktop portal, over a private session bus connection, to open a file or its folder.
 * Both public calls go through callWithFile, which opens the file, builds the message around its
 * descriptor, sends it and blocks for the reply. Failures come back as false with a reason in the
 * caller's optional string; nothing here throws on its own account.
 */
#include "platform/DesktopPortal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <dbus/dbus.h>

namespace platform {

namespace {

constexpr int kReplyTimeoutMs = 5000;

struct ConnectionUnref {
    void operator()(DBusConnection* c) const { dbus_connection_unref(c); }
};
struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};

// Callers may pass null when they don't want the reason.
void fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// Appends the string-keyed options dictionary a{sv}, with "ask" set when asked for.
bool appendOptions(DBusMessageIter& args, bool ask) {
    DBusMessageIter dict;
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
    if (ask) {
        DBusMessageIter entry, variant;
        const char* key = "ask";
        dbus_bool_t yes = TRUE;
        // Containers nest as dictionary, entry, variant and must be closed innermost first. After
        // a failure the message is left half built, and the caller drops it unsent.
        if (!dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
            !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
            !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant) ||
            !dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &yes) ||
            !dbus_message_iter_close_container(&entry, &variant) || !dbus_message_iter_close_container(&dict, &entry))
            return false;
    }
    return dbus_message_iter_close_container(&args, &dict);
}

// Calls OpenURI.<method>(parent window, file descriptor, options) and waits for the reply.
bool callWithFile(const char* method, const std::filesystem::path& file, bool ask, std::string* why) {
    // Without a session bus libdbus would try to start one (autolaunch): never from the app.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        fail(why, "no session bus");
        return false;
    }
    DBusError error;
    dbus_error_init(&error);
    // A private connection must be closed before its last reference goes. The handle only drops
    // the reference, so each return below this point calls dbus_connection_close first.
    std::unique_ptr<DBusConnection, ConnectionUnref> bus(dbus_bus_get_private(DBUS_BUS_SESSION, &error));
    if (!bus) {
        fail(why, error.message ? error.message : "no session bus");
        dbus_error_free(&error);
        return false;
    }
    // Bus connections from libdbus end the process on disconnect by default; losing the session
    // bus must not take the app down.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    // O_PATH yields a descriptor that names the file without opening its contents, so read
    // permission on the file itself isn't needed.
    const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        fail(why, "cannot open " + file.string());
        dbus_connection_close(bus.get());
        return false;
    }
    std::unique_ptr<DBusMessage, MessageUnref> call(dbus_message_new_method_call(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI", method));
    // Stays false when the message could not be allocated, so both cases end in the same out of
    // memory branch.
    bool built = false;
    if (call) {
        DBusMessageIter args;
        dbus_message_iter_init_append(call.get(), &args);
        const char* parentWindow = "";
        built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentWindow) &&
                dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &fd) && appendOptions(args, ask);
    }
    ::close(fd);  // the message holds its own copy
    bool ok = false;
    if (!built) {
        fail(why, "out of memory");
    } else if (std::unique_ptr<DBusMessage, MessageUnref> reply(
                   dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kReplyTimeoutMs, &error));
               reply) {
        ok = true;
    } else {
        // An error reply from the portal also arrives here, as a null reply with the error filled
        // in.
        fail(why, error.message ? error.message : "no reply");
        dbus_error_free(&error);
    }
    dbus_connection_close(bus.get());
    return ok;
}

}  // namespace

bool DesktopPortal::openFile(const std::filesystem::path& file, std::string* why) {
    return callWithFile("OpenFile", file, true, why);
}

bool DesktopPortal::openDirectory(const std::filesystem::path& file, std::string* why) {
    return callWithFile("OpenDirectory", file, false, why);
}

}  // namespace platform
