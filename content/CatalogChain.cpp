/*
 * Fetches the catalogs in table order. runStep downloads one row, starts itself on the host for
 * the next row, and raises catalogsReady after the last. It does not look at a download's result,
 * so a failed catalog holds back neither the later ones nor the final event.
 */
#include "content/CatalogChain.h"

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"

// A row points to its setting instead of copying it, so the address is read when the step before
// it finishes.
const std::array<CatalogChain::Step, 6>& CatalogChain::steps() {
    static const std::array<Step, 6> table{{
        {"downloadHomeContentJSON", &Const::home_content_data_json, DataFolders::kHomeData, true},
        {"downloadHomeContentCatJSON", &Const::home_cat_icon_json, DataFolders::kTestData, true},
        {"downloadMagicCategory", &Const::magic_effect_category_json, DataFolders::kMagicEffects, false},
        {"downloadMagicEffectJSON", &Const::magic_effect_data_json, DataFolders::kMagicEffects, false},
        {"downloadfontsCategory", &Const::font_effect_data_json, DataFolders::kFonts, false},
        {"downloadBeatEffectJSON", &Const::lyrics_content_data_json, DataFolders::kBeatEffects, false},
    }};
    return table;
}

CatalogChain::CatalogChain(eng::Component& host, ContentDownloads& downloads) : host_(host), downloads_(downloads) {}

eng::Routine CatalogChain::runStep(std::size_t index, std::string url) {
    const Step& step = steps()[index];
    // An address that yields no cache path skips the download but not the rest of the chain.
    if (const auto path = DataFolders::cacheFileFor(step.folder, url))
        co_await downloads_.FireWebRequest(newDownloadBuffer(), *path, url, DownloadRequest::standard(url),
                                           step.withProgress, {});
    // Index 4 still starts 5; at index 5 the test is 6 < 6 and the chain ends.
    if (index + 1 < steps().size()) {
        const Step& next = steps()[index + 1];
        spdlog::debug("catalog chain: {} done, {} next", step.routine, next.routine);
        host_.startRoutine(runStep(index + 1, *next.address), "catalog chain");
        co_return;
    }
    spdlog::info("catalog chain done");
    catalogsReady.raise();
}
