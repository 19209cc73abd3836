#pragma once
// The desktop portal's file opening over the session D-Bus (org.freedesktop.portal.OpenURI):
// offering a file to the applications that take it ("open with", which is how a desktop shares a
// file) and showing the folder that holds it. Each call blocks until the portal has taken the
// request (at most a few seconds) and tells whether it did; false when there is no session bus,
// no portal or the file cannot be opened. What the user then picks is the desktop's affair.

#include <filesystem>
#include <string>

namespace platform {

class DesktopPortal {
public:
    // Offers the file, asking the user which application gets it.
    static bool openFile(const std::filesystem::path& file, std::string* why = nullptr);
    // Shows the folder of the file in the file manager, the file selected.
    static bool openDirectory(const std::filesystem::path& file, std::string* why = nullptr);
};

}  // namespace platform
