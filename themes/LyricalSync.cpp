/*
 * Shows lyrics line by line, each for its own time. setDetailsButtons deciphers the lyrics file
 * and turns its end times into durations; playLyrics then starts the StartCountdown routine, which
 * fills a text group, fires an animator trigger and waits for each line. start has to run before
 * playback, because it collects the clip names that serve as triggers and the count at which the
 * groups wrap around.
 */
#include "themes/LyricalSync.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/GameObject.h"
#include "engine/JsonReader.h"
#include "engine/ui/LetterAnimation.h"

namespace {

// A line's end time: a JSON number, or a string that holds a decimal number (read the same in
// every locale).
std::optional<float> readTime(const nlohmann::json& j) {
    if (j.is_number()) {
        const double v = j.get<double>();
        return std::isfinite(v) ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    if (!j.is_string()) return std::nullopt;
    const std::string s = j.get<std::string>();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    float v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // The whole trimmed text must be the number: " 12.5 " gives 12.5, while "12.5s" stops at the
    // "s" and is refused, as is an empty text.
    if (ec != std::errc() || end != last || first == last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The lines of a deciphered lyrics document, or an exception naming what is wrong.
std::vector<lyricalData_1> readLines(const std::string& plainText) {
    const nlohmann::json doc = eng::parseJsonLimited(plainText);
    // Reading a missing key of a constant document is undefined, so presence and type are checked
    // before each access.
    if (!doc.is_object() || !doc.contains("_LyricalContent") || !doc["_LyricalContent"].is_array() ||
        doc["_LyricalContent"].empty())
        throw std::runtime_error("no \"_LyricalContent\" array with an element");
    const nlohmann::json& first = doc["_LyricalContent"][0];
    if (!first.is_object() || !first.contains("English") || !first["English"].is_array())
        throw std::runtime_error("no \"English\" array in \"_LyricalContent\"[0]");
    std::vector<lyricalData_1> lines;
    float previous = 0;
    const nlohmann::json& english = first["English"];
    for (std::size_t i = 0; i < english.size(); ++i) {
        const nlohmann::json& line = english[i];
        const std::string where = "line " + std::to_string(i);
        if (!line.is_object() || !line.contains("Lyrics") || !line["Lyrics"].is_string())
            throw std::runtime_error(where + ": no \"Lyrics\" text");
        auto time = line.contains("LyricsTime") ? readTime(line["LyricsTime"]) : std::nullopt;
        if (!time) throw std::runtime_error(where + ": \"LyricsTime\" is not a number");
        // The file gives end times, and a line lasts from the previous end to its own: ends of
        // 2.5, 4 and 3 give 2.5, 1.5 and, after the check below, 0 seconds.
        float shown = *time - previous;
        // Times must increase; a line that ends before the previous one is shown for no time.
        if (shown < 0) {
            spdlog::warn("lyrics: {} ends at {} s, before the line before it ({} s)", where, *time, previous);
            shown = 0;
        }
        lines.push_back({line["Lyrics"].get<std::string>(), shown});
        previous = *time;
    }
    return lines;
}

}  // namespace

void LyricalSync::awake() {
    // The lyrics block can be moved and scaled with touch gestures where the gesture component
    // is part of the program (it lives above this folder, so it is found by its registered name).
    auto* a = anim.get();
    const eng::TypeInfo* drag = eng::TypeRegistry::global().find("DragNMove");
    if (!a || !drag) return;
    for (auto& c : a->gameObject()->components())
        if (&c->typeInfo() == drag) return;
    // Reached only when the object has no such component yet, so it never gets a second one.
    a->gameObject()->addComponent(*drag);
}

void LyricalSync::start() {
    animationClips.clear();
    TotalLyricAnim = 0;
    auto* a = anim.get();
    if (!a || !a->controller) return;
    for (auto& clip : a->controller->clips) {
        if (!clip) continue;
        animationClips.push_back(clip->name);
        // Clips named Lyric1, Lyric2 and End give three names and a count of 2. Playback uses the
        // count as a limit on indices into the names, so the lyric clips must come first in the
        // controller.
        if (clip->name.find("Lyric") != std::string::npos) ++TotalLyricAnim;
    }
}

// `done` may be empty; otherwise it is called once, before this method returns. The new lines are
// stored after the whole file has been read, so a failure keeps the previous lyrics.
void LyricalSync::setDetailsButtons(const std::string& path, std::function<void(bool)> done) {
    auto fail = [&](const std::string& why) {
        spdlog::error("lyrics file {}: {}", path, why);
        if (done) done(false);
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail("cannot be read");
    std::vector<lyricalData_1> lines;
    try {
        lines = readLines(CryptoHelper::encryptName(text.str(), Const::lyricsText_json_DecriptPass));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    lyricals = std::move(lines);
    totalTheme = static_cast<int>(lyricals.size());
    if (done) done(true);
}

void LyricalSync::playLyrics() {
    // Ends an earlier run first, as two routines would both advance textCounter. The animator is
    // enabled again because stopLyrics turns it off.
    lines_.stop();
    if (auto* a = anim.get()) a->setEnabled(true);
    textCounter = 0;
    if (gameObject()->activeInHierarchy())
        lines_ = startRoutine(StartCountdown(), "StartCountdown");
    else
        lines_.stop();
}

void LyricalSync::stopLyrics() {
    for (auto& group : lyricsTxt)
        for (auto& t : group.texts)
            if (auto* text = t.get())
                if (auto* letters = text->gameObject()->getComponent<eng::LetterAnimation>()) letters->stop();
    if (auto* a = anim.get()) {
        // The final state is played while the animator is still enabled; disabling it comes after.
        a->play(finalState);
        a->setEnabled(false);
    }
    textCounter = 0;
    lines_.stop();
}

eng::Routine LyricalSync::StartCountdown() {
    // Both limits are checked again after each wait, since a new file may have replaced the lines
    // meanwhile.
    for (int i = 0; i < totalTheme && i < static_cast<int>(lyricals.size()); ++i) {
        const lyricalData_1 line = lyricals[static_cast<std::size_t>(i)];
        // Fetched anew for each line, as the animator may be gone after a wait. A line of 4
        // seconds sets the speed to 0.25, which stretches a clip of one second over the whole
        // line.
        auto* a = anim.get();
        // A line shown for no time keeps the animator's speed (an infinite speed would break
        // the pose); it is replaced in the next frame.
        if (a && line.lyricalTime > 0) a->speed = 1.0f / line.lyricalTime;
        if (textCounter >= 0 && textCounter < static_cast<int>(lyricsTxt.size())) {
            for (auto& t : lyricsTxt[static_cast<std::size_t>(textCounter)].texts)
                if (auto* text = t.get()) {
                    if (auto* letters = text->gameObject()->getComponent<eng::LetterAnimation>()) letters->restart();
                    text->text = line.lyrical;
                }
        } else {
            spdlog::warn("lyrics: no text group {} for line {}", textCounter, i);
        }
        if (a && textCounter >= 0 && textCounter < static_cast<int>(animationClips.size()))
            a->setTrigger(animationClips[static_cast<std::size_t>(textCounter)]);
        co_await eng::WaitForSeconds{line.lyricalTime};
        ++textCounter;
        // With a count of 2 the lines use groups 0, 1, 0, 1 and so on; with a count of 0 they all
        // use group 0.
        if (textCounter >= TotalLyricAnim) textCounter = 0;
    }
}
