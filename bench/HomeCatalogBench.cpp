// The home catalog at 10,000 templates on the app's real scene, headless (layout and input, not
// drawn): the build from the cached catalogs at an offline start (time per template, and the
// longest frame while it builds), and search keystrokes that match every template (time per
// keystroke), each beside its goal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/Engine.h"
#include "engine/StoredSettings.h"
#include "engine/window/UiSystem.h"
#include "platform/HostFolders.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTemplates = 10000;
constexpr double kKeystrokeGoalMs = 2, kPerTemplateGoalUs = 10, kFrameGoalMs = 33;

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The two home catalogs as an earlier online run leaves them in the cache.
void seedCatalogs(const fs::path& dataRoot, const ConstSettings& keys) {
    writeFile(dataRoot / "00TestData/homecategory.json",
              R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < kTemplates; ++i) {
        const std::string n = std::to_string(i);
        records.push_back({{"category", enc("Birthday")},
                           {"image", enc("thumbnail_" + n + ".png")},
                           {"name", enc("Birthday Template " + n)},
                           {"audio", enc("template_" + n + ".zip")},
                           {"android_asset", enc("template_asset_" + n)},
                           {"android_crc", enc(std::to_string(1000000 + i))}});
    }
    writeFile(dataRoot / "00HomeData/homecontents.json",
              CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                 keys.homeContent_json_DecriptPass));
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
    const fs::path scratch = fs::temp_directory_path() / ("glimmora-homebench-" + std::to_string(::getpid()));
    ConstSettings s;
    s.probeUrl = s.serverUrl = s.fontServerUrl = "http://127.0.0.1:9/";  // offline
    Const::configure(s);
    seedCatalogs(scratch / "data", s);
    std::printf("home content catalog: %d templates, %.1f MB enciphered\n", kTemplates,
                static_cast<double>(fs::file_size(scratch / "data/00HomeData/homecontents.json")) / 1e6);
    registerAppComponents();

    // Three starts, each on a fresh engine; the keystrokes run after the last build.
    constexpr int kStarts = 3;
    std::vector<double> perTemplate, longest;
    std::vector<double> keystrokes;
    std::size_t listed = 0, results = 0;
    for (int start = 0; start < kStarts; ++start) {
        eng::EngineOptions o;
        o.paced = false;
        o.resourcesDir = GLIMMORA_SOURCE_RESOURCES;
        eng::Engine engine(o);
        platform::HostFolders::setPersistentDataPath(scratch / "persistent");
        platform::HostFolders::setPrivateDirOverride(scratch / "data");
        platform::HostFolders::setPicturesDir(scratch / "pictures");
        eng::StoredSettings::open(scratch / "persistent" / "stored_settings.json");
        eng::UiSystemOptions uo;
        uo.render = false;
        eng::UiSystem ui(engine, uo);
        engine.loadSceneNow("Main");
        auto* home = HomeContent_Cat_Button_Handler::_instance.get();

        // The build: from the start of the frame in which the connectivity test's answer starts
        // it to the end of the frame that lists the last template.
        Clock::time_point buildStart{}, buildEnd{};
        double longestFrame = 0;
        for (int i = 0; i < 100000 && buildEnd == Clock::time_point{}; ++i) {
            const auto t0 = Clock::now();
            const bool before = home->setButtonsCalls() > 0;
            engine.runFrame();
            const auto t1 = Clock::now();
            if (!before && home->setButtonsCalls() > 0) buildStart = t0;
            if (buildStart == Clock::time_point{}) continue;
            longestFrame = std::max(longestFrame, ms(t1 - t0));
            if (home->contentReadsInFlight() == 0) buildEnd = t1;
        }
        listed = home->homeContent_videoName.size();
        perTemplate.push_back(ms(buildEnd - buildStart) * 1000 / kTemplates);
        longest.push_back(longestFrame);
        if (start < kStarts - 1) continue;
        engine.run(5);

        // Keystrokes of a search that every template matches: the text grows one letter at a
        // time and is cleared between rounds, as a person types.
        const std::string word = "Birthday";
        for (int round = 0; round < 5; ++round) {
            for (std::size_t n = 1; n <= word.size(); ++n) {
                const auto t0 = Clock::now();
                home->searchExistingVideoNameInput->setText(word.substr(0, n));
                keystrokes.push_back(ms(Clock::now() - t0));
                results = home->searchResults->entryCount();
                engine.runFrame();
            }
            home->searchExistingVideoNameInput->setText("");
            engine.runFrame();
        }
    }
    std::sort(perTemplate.begin(), perTemplate.end());
    // The first search fills the results' strings for the first time; later ones copy into them.
    const double firstKeystroke = keystrokes.front();
    keystrokes.erase(keystrokes.begin());
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf(
        "build, %d starts: %.2f us a template (median; fastest %.2f, slowest %.2f; goal <= %.0f us), "
        "longest frame %.1f ms (goal <= %.0f ms)\n",
        kStarts, perTemplate[kStarts / 2], perTemplate.front(), perTemplate.back(), kPerTemplateGoalUs,
        *std::max_element(longest.begin(), longest.end()), kFrameGoalMs);
    std::printf(
        "search keystroke, %zu results: first %.2f ms, then median %.2f ms, slowest %.2f ms (goal <= %.0f ms)\n",
        results, firstKeystroke, keystrokes[keystrokes.size() / 2], keystrokes.back(), kKeystrokeGoalMs);
    int status = 0;
    if (listed != static_cast<std::size_t>(kTemplates) || results != static_cast<std::size_t>(kTemplates)) {
        std::printf("listed %zu templates and found %zu, not %d: these figures are not the catalog's\n", listed,
                    results, kTemplates);
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
