/*
 * Copies a share's text, then hands its file over by the first route that works. Whichever path
 * show() takes, it leaves one SystemLinks record, its detail built by describe().
 */
#include "platform/ShareSheet.h"

#include <filesystem>

#include "platform/Clipboard.h"
#include "platform/DesktopPortal.h"
#include "platform/SystemLinks.h"
#include "platform/Toast.h"

namespace platform {

// Empty fields keep their label; only the type line is left out when there is no MIME type.
std::string ShareSheet::describe(const Share& share) {
    std::string out = "subject: " + share.subject + "\ntext: " + share.text + "\nfile: " + share.file;
    if (!share.mimeType.empty()) out += "\ntype: " + share.mimeType;
    return out;
}

void ShareSheet::show(const Share& share) {
    const std::string detail = describe(share);
    if (!SystemLinks::windowed()) {
        SystemLinks::record({"share", detail, "recorded"});
        return;
    }
    // The clipboard result opens the outcome and later routes append to it, as in "text copied,
    // portal".
    std::string outcome = Clipboard::setText(share.text) ? "text copied" : "no clipboard";
    if (share.file.empty()) {
        if (outcome == "text copied") Toast::show("Share text copied to the clipboard.");
        SystemLinks::record({"share", detail, outcome});
        return;
    }
    std::string why;
    if (DesktopPortal::openFile(share.file, &why)) {
        SystemLinks::record({"share", detail, outcome + ", portal"});
        return;
    }
    // "/home/u/a.mp4" gives "/home/u". From here on `why` holds the portal's reason, which both
    // remaining records carry.
    const std::string folder = std::filesystem::path(share.file).parent_path().string();
    if (const std::string opener = SystemLinks::findProgram("xdg-open");
        !opener.empty() && SystemLinks::launchDetached({opener, folder})) {
        SystemLinks::record({"share", detail, outcome + ", xdg-open of the folder (portal: " + why + ")"});
        return;
    }
    Toast::show("The video is in " + folder, true);
    SystemLinks::record({"share", detail, outcome + ", toast (portal: " + why + ", no xdg-open)"});
}

}  // namespace platform
