#pragma once
// The catalog synchronisation chain: six catalogs fetched one after another into their cache
// folders, each stored exactly as received, and only once it reads as its readers read it (a
// catalog that does not decipher or parse, or a failed fetch, leaves the cached copy as it was). The steps are rows of
// one table walked by one routine; each step, whatever its outcome, starts the next with the next row's address, and
// the last raises catalogsReady.

#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

class ContentDownloads;

class CatalogChain {
public:
    struct Step {
        const char* routine;          // the step's routine, for the log
        const std::string* address;   // the setting that holds the step's address
        const char* folder;           // the cache folder under the data root
        bool withProgress;            // waits through the download progress routine (which probes the size)
        const std::string* password;  // the catalog's cipher password; null for a plain one
        const char* listKey;          // the list the catalog's readers take
    };
    // Why a fetched catalog file is no use to its readers (it does not decipher, parse or hold
    // its list); empty when it is.
    static std::string unreadable(const Step& step, const std::string& file);
    static const std::array<Step, 6>& steps();

    // The steps run on host, downloading through downloads.
    CatalogChain(eng::Component& host, ContentDownloads& downloads);

    eng::Routine downloadHomeContentJSON(std::string url) { return runStep(0, std::move(url)); }
    eng::Routine downloadHomeContentCatJSON(std::string url) { return runStep(1, std::move(url)); }
    eng::Routine downloadMagicCategory(std::string url) { return runStep(2, std::move(url)); }
    eng::Routine downloadMagicEffectJSON(std::string url) { return runStep(3, std::move(url)); }
    eng::Routine downloadfontsCategory(std::string url) { return runStep(4, std::move(url)); }
    eng::Routine downloadBeatEffectJSON(std::string url) { return runStep(5, std::move(url)); }

    // Raised after the last step: the cached catalogs are as fresh as this run could make them.
    eng::Event<> catalogsReady;

private:
    eng::Routine runStep(std::size_t index, std::string url);

    eng::Component& host_;
    ContentDownloads& downloads_;
};
