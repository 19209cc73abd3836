#include "content/CatalogChain.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/ContentDownloads.h"
#include "content/CryptoHelper.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "engine/JsonReader.h"

const std::array<CatalogChain::Step, 6>& CatalogChain::steps() {
    static const std::array<Step, 6> table{{
        {"downloadHomeContentJSON", &Const::home_content_data_json, DataFolders::kHomeData, true,
         &Const::homeContent_json_DecriptPass, "HOME_CONTENT"},
        {"downloadHomeContentCatJSON", &Const::home_cat_icon_json, DataFolders::kTestData, true, nullptr,
         "HOME_CATEGORY"},
        {"downloadMagicCategory", &Const::magic_effect_category_json, DataFolders::kMagicEffects, false, nullptr,
         "MAGIC_CATEGORY"},
        {"downloadMagicEffectJSON", &Const::magic_effect_data_json, DataFolders::kMagicEffects, false, nullptr,
         "MAGIC_CONTENT"},
        {"downloadfontsCategory", &Const::font_effect_data_json, DataFolders::kFonts, false,
         &Const::beatEffect_json_DecriptPass, "FONT_CONTENT"},
        {"downloadBeatEffectJSON", &Const::lyrics_content_data_json, DataFolders::kBeatEffects, false, nullptr,
         "LYRICS_CONTENT"},
    }};
    return table;
}

std::string CatalogChain::unreadable(const Step& step, const std::string& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return "cannot be read";
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const nlohmann::json doc =
            eng::parseJsonLimited(step.password ? CryptoHelper::encryptName(text, *step.password) : text);
        if (!doc.is_object() || !doc.contains(step.listKey) || !doc[step.listKey].is_array())
            return std::string("holds no list ") + step.listKey;
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

CatalogChain::CatalogChain(eng::Component& host, ContentDownloads& downloads) : host_(host), downloads_(downloads) {}

eng::Routine CatalogChain::runStep(std::size_t index, std::string url) {
    const Step& step = steps()[index];
    if (const auto path = DataFolders::cacheFileFor(step.folder, url))
        co_await downloads_.FireWebRequest(newDownloadBuffer(), *path, url, DownloadRequest::standard(url),
                                           step.withProgress, {}, [&step, url](const std::string& fetched) {
                                               std::string why = unreadable(step, fetched);
                                               if (!why.empty())
                                                   spdlog::warn("catalog {} refused, the cached copy kept: {}", url,
                                                                why);
                                               return why;
                                           });
    if (index + 1 < steps().size()) {
        const Step& next = steps()[index + 1];
        spdlog::debug("catalog chain: {} done, {} next", step.routine, next.routine);
        host_.startRoutine(runStep(index + 1, *next.address), "catalog chain");
        co_return;
    }
    spdlog::info("catalog chain done");
    catalogsReady.raise();
}
