#pragma once
// The desktop portal's file chooser over the session D-Bus (org.freedesktop.portal.FileChooser):
// OpenFile asks the desktop to show its own chooser, filtered to images, and returns a request
// handle at once; the user's answer comes later as the Response signal on that handle (0 with the
// picked file's URI, 1 cancelled by the user, 2 ended otherwise). Each pick waits for its answer
// on a thread of its own with a private bus connection; the ticket gets the local file, or nothing
// for a cancelled pick, an answer that is not a local file, or a bus that went away.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/GalleryPicker.h"

namespace platform {

class PortalPicker : public GalleryPicker {
public:
    // The portal's chooser when the session bus has one (its FileChooser tells its version), else
    // null with the reason in `why`. Never starts a session bus of its own.
    static std::unique_ptr<PortalPicker> connect(std::string* why = nullptr);

    // Ends the picks still waiting (their tickets are cancelled, their requests closed) and waits.
    ~PortalPicker() override;
    std::shared_ptr<PickTicket> pickImage(const std::string& title, const std::string& mimeType) override;
    std::string name() const override { return "portal"; }

    // The local file a "file://" URI names (percent escapes decoded), or nothing for any other URI.
    static std::optional<std::filesystem::path> fileOfUri(const std::string& uri);

private:
    PortalPicker() = default;
    void wait(std::shared_ptr<PickTicket> ticket, std::string title, std::string mimeType, std::string token);

    struct Waiting {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Waiting>> waiting_;
    unsigned picks_ = 0;
};

}  // namespace platform
