#pragma once
// The install flow of the template items: the preview video download, and the install that
// downloads a template's package (unpacked into its template folder) and its asset package side
// by side. An install is whole or absent: it counts only once every part loads (the manifest
// reads, the music decodes, the asset package loads and holds the template's object); anything
// less is removed, so that the next tap fetches it again. The items reach the registered controller's installer through
// instance(); what they ask of the screens above the catalog (showing the preview screen, opening an installed
// template) they raise as events, which the app wires.

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/ui/Image.h"

class ContentDownloads;
class HomeVideo_Data;

class TemplateInstaller {
public:
    // Routines run on host, downloading through downloads.
    TemplateInstaller(eng::Component& host, ContentDownloads& downloads);
    TemplateInstaller(const TemplateInstaller&) = delete;
    TemplateInstaller& operator=(const TemplateInstaller&) = delete;

    // The installer of the registered main controller; null while none is registered or alive.
    static TemplateInstaller* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();

    eng::Routine downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData);
    // Installs a template package; the download popup names the template (templateName).
    void downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme,
                              const std::string& templateName = {});
    eng::Routine downloadDefaultTheme(std::string theme);
    eng::Routine WaitForReqForTheme(std::string url);
    // Checks an installed template as it opens (on the host: the item is hidden by then): one
    // whose manifest, music file or asset package no longer loads is removed, so that its item
    // offers the download again (onRemoved is told).
    void startInstallCheck(std::string folder, std::string theme, std::function<void()> onRemoved);
    // Whether the asset package of that name is on the device and loads with its object in it
    // (*why says why not); a copy that does not load is removed.
    static eng::Routine checkAssetPackage(std::string theme, std::shared_ptr<std::string> why);
    // Whether the installed template folder's manifest reads and names its music (and, with
    // decodeMusic, whether the music decodes).
    static eng::Routine checkTemplateFolder(std::string folder, std::shared_ptr<std::string> why,
                                            bool decodeMusic = true);
    eng::Routine downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt);

    // Starts downloadHomeVideo on the host, so that it outlives the item that asked for it.
    void startPreviewDownload(std::string url, eng::Ref<HomeVideo_Data> item);
    // A preview video at hand goes to the preview screen the same way a downloaded one does.
    void playPreview(const std::string& path);

    // Raised with the template's name when an item opens the preview screen.
    eng::Event<std::string> previewOpened;
    // Raised when an item opens its installed template: the template folder (ending in "/"),
    // the thumbnail name, the asset package name and its checksum.
    eng::Event<std::string, std::string, std::string, std::string> templateOpened;

private:
    // The asset package download of the install in flight: set when it ended.
    struct AssetFetch {
        bool done = false;
    };
    eng::Routine fetchAssetPackage(std::string theme, std::shared_ptr<AssetFetch> fetch);
    static eng::Routine checkInstall(std::string folder, std::string theme, std::function<void()> onRemoved);

    eng::Component& host_;
    ContentDownloads& downloads_;

    static inline TemplateInstaller* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
