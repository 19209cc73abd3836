#pragma once
// The download and install of music packages. A track item asks for its package by address; the
// zip streams into "/00HomeData_Audio/" through the one file download, then unpacks into a
// temporary folder that takes the package's folder name only when the package checks out (see
// MusicPackage), and the zip goes. Each download in flight is one Transfer, keyed by the
// package's file name: the item that shows that track follows it (progress, cancel), so the
// display stays with its track when list rows are reused. The main controller owns one
// installer and registers it; items reach it through instance().

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/ToFileDownloadHandler.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/HttpClient.h"

class ContentDownloads;

class TrackInstaller {
public:
    struct Transfer {
        float fraction = 0;  // of the size the size probe announced; 0 until it answered
        bool cancelled = false;
        std::shared_ptr<ToFileDownloadHandler> handler;
        std::shared_ptr<platform::HttpRequest> request;
    };

    // Routines run on host; the package download in flight is also kept in downloads' package
    // fields (and the probed size in its totalData), which the download popup's cancel acts on.
    TrackInstaller(eng::Component& host, ContentDownloads& downloads);
    TrackInstaller(const TrackInstaller&) = delete;
    TrackInstaller& operator=(const TrackInstaller&) = delete;

    // The installer of the registered main controller; null while none is registered or alive.
    static TrackInstaller* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();

    // The package folder of a package file name under "/00HomeData_Audio/"; nullopt (and a log
    // line) for a name that is not a plain file name.
    static std::optional<std::string> packageFolder(const std::string& zipName);
    // The download in flight of a package file name, or null.
    const Transfer* transfer(const std::string& zipName) const;

    // Starts the package download for the address (once: a package already in flight is left
    // to run).
    void downloadAudioData(std::string url);
    eng::Routine downloadAudioZipData(std::string url);
    eng::Routine FireWebRequestForAudioZipDownload(DownloadBuffer buffer, std::string path, std::string fileName,
                                                   std::string url, std::shared_ptr<platform::HttpRequest> www);
    eng::Routine DownloadAudioProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url,
                                       std::shared_ptr<Transfer> transfer, std::optional<std::uint64_t>* probed);
    // The user stops the download of this package: its partial file goes, no message.
    void cancel(const std::string& zipName);

    // Raised when a package download ended: its file name and whether the package is installed.
    eng::Event<std::string, bool> finished;

private:
    eng::Component& host_;
    ContentDownloads& downloads_;
    std::map<std::string, std::shared_ptr<Transfer>> transfers_;

    static inline TrackInstaller* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
