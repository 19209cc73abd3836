#pragma once
// Picking one image from the user's pictures. A pick is asynchronous: pickImage() returns a
// ticket at once, the picker answers it later (from any thread) with the picked file or with
// nothing (cancelled), and the caller polls the ticket once per frame on the main thread.
//
// The picker of the current platform context serves every pick; the app installs the one that
// fits where it runs:
// - ScriptedPicker (headless, and the default): answers each pick at once with the next file of
//   its queue; a pick with the queue empty is cancelled.
// - PortalPicker (PortalPicker.h): the desktop portal's file chooser over the session D-Bus,
//   filtered to images; cancelling it is a cancelled pick.
// - ZenityPicker: the desktop's file chooser through `zenity --file-selection`, filtered to
//   images; closing it is a cancelled pick.
// - InAppPicker: a pick that waits for the app's own picker screen to answer it (where the
//   desktop offers no chooser).

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformContext.h"

namespace platform {

class PickTicket {
public:
    // Answers once; later answers are ignored. Any thread.
    void answer(std::optional<std::filesystem::path> picked);
    bool answered() const;
    // The picked file; empty while unanswered and for a cancelled pick.
    std::optional<std::filesystem::path> picked() const;

private:
    mutable std::mutex mutex_;
    bool answered_ = false;
    std::optional<std::filesystem::path> picked_;
};

class GalleryPicker {
public:
    virtual ~GalleryPicker() = default;
    // Opens the picker for one file of the MIME type ("image/*") with a title.
    virtual std::shared_ptr<PickTicket> pickImage(const std::string& title, const std::string& mimeType) = 0;
    virtual std::string name() const = 0;

    // The picker of the current context (a ScriptedPicker with no answers until one is installed).
    static GalleryPicker& current();
    static void install(std::unique_ptr<GalleryPicker> picker);

    // The desktop's chooser: the portal's where the session bus has one, else zenity where it is on
    // the PATH, else null.
    static std::unique_ptr<GalleryPicker> desktopChooser();

private:
    struct State {
        std::unique_ptr<GalleryPicker> picker;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

class ScriptedPicker : public GalleryPicker {
public:
    explicit ScriptedPicker(std::vector<std::filesystem::path> answers = {})
        : answers_(answers.begin(), answers.end()) {}
    std::shared_ptr<PickTicket> pickImage(const std::string& title, const std::string& mimeType) override;
    std::string name() const override { return "scripted"; }
    std::size_t answersLeft() const { return answers_.size(); }

private:
    std::deque<std::filesystem::path> answers_;
};

class ZenityPicker : public GalleryPicker {
public:
    explicit ZenityPicker(std::filesystem::path program) : program_(std::move(program)) {}
    // Ends a chooser still open (its pick is cancelled) and waits for it.
    ~ZenityPicker() override;
    std::shared_ptr<PickTicket> pickImage(const std::string& title, const std::string& mimeType) override;
    std::string name() const override { return "zenity"; }

    // The command line of one pick (for a MIME type "image/*": the common image extensions).
    static std::vector<std::string> arguments(const std::string& title, const std::string& mimeType);

private:
    struct Running {
        int pid = -1;
        std::thread reader;
    };
    std::filesystem::path program_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Running>> running_;
};

// Picks answered by the app's own picker screen: the screen looks for a pending pick each frame,
// shows the images it offers and answers the ticket.
class InAppPicker : public GalleryPicker {
public:
    std::shared_ptr<PickTicket> pickImage(const std::string& title, const std::string& mimeType) override;
    std::string name() const override { return "in-app"; }
    // The pick waiting for an answer, if any, and its title.
    std::shared_ptr<PickTicket> pending() const;
    const std::string& title() const { return title_; }

private:
    std::shared_ptr<PickTicket> pending_;
    std::string title_;
};

}  // namespace platform
