#pragma once
// The share sheet: a text (and subject) with an optional file, offered to the user's other
// applications.
//
// In the window the text goes to the clipboard where there is one (the window's), and a file is
// offered through the desktop portal's "open with" (DesktopPortal); without a portal the file's
// folder opens with `xdg-open`; without a file the copied text is all there is, and a short toast
// says so. Headless nothing is launched and nothing copied: the share is recorded with
// SystemLinks (kind "share") and logged. A file that no longer exists is still shared (the
// desktop then has nothing to offer): the platform's affair, as on a phone.

#include <string>

namespace platform {

class ShareSheet {
public:
    struct Share {
        std::string subject;
        std::string text;
        std::string file;      // full path, or empty
        std::string mimeType;  // empty: worked out by the desktop
    };
    static void show(const Share& share);
    // What a record's detail says of a share: subject, text and file, one per line.
    static std::string describe(const Share& share);
};

}  // namespace platform
