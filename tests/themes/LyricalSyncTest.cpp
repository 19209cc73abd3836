// The lyric timing of a template's lyrics block, loaded from its prefab file: the lyrics file
// read (times as numbers or texts, faults logged and reported), lines written into the text
// groups in turn at their times with their lyric animation stretched to the line, the letters
// restarted, and stopping into "FinalOut".

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "app/AppHarness.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LetterAnimation.h"
#include "engine/ui/Text.h"
#include "themes/LyricalSync.h"

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(GLIMMORA_TEST_FIXTURES) / "templates";

// "English" lines as JSON text: {"Lyrics": text, "LyricsTime": time} with time written as given.
std::string lyricsDocument(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string english;
    for (auto& [text, time] : lines)
        english +=
            (english.empty() ? "" : ", ") + std::string(R"({"Lyrics": ")") + text + R"(", "LyricsTime": )" + time + "}";
    return R"({"_LyricalContent": [{"English": [)" + english + R"(], "Hindi": [{"Lyrics": "x"}]}, {"English": []}]})";
}

struct LyricsBlock : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    fs::path dir;
    LyricalSync* lyrics = nullptr;
    eng::Animator* anim = nullptr;

    void SetUp() override {
        registerAppComponents();
        Const::configure(ConstSettings{});
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = 16;  // each frame 1/16 s exactly, so line times fall on frames
        engine = std::make_unique<eng::Engine>(o);
        dir = fs::temp_directory_path() / ("glimmora-lyrics-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The lyrics block as a template holds it, with the given overrides of the prefab instance.
    void load(const std::string& overrides = "{}") {
        const std::string scene =
            R"({"objects": [{"prefab": "lyrics_block.prefab.json", "overrides": )" + overrides + "}]}";
        eng::SceneFile::loadText(engine->scene(), scene, (fixtures / "template.scene.json").string());
        lyrics = engine->scene().find("Lyrics")->getComponent<LyricalSync>();
        anim = engine->scene().find("Lyrics/Anim")->getComponent<eng::Animator>();
        frames(1);  // the block starts: its lyric clips are counted
    }
    // An enciphered lyrics file as the content server sends it.
    fs::path file(const std::string& name, const std::string& plainText, bool encipher = true) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            << (encipher ? CryptoHelper::encipherWithPassword(plainText, Const::lyricsText_json_DecriptPass)
                         : plainText);
        return p;
    }
    // Loads a file; what the callback reported, or nullopt when it was not called.
    std::optional<bool> loadLyrics(const fs::path& p) {
        std::optional<bool> reported;
        lyrics->setDetailsButtons(p.string(), [&](bool ok) { reported = ok; });
        return reported;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->runFrame();
    }
    std::string text(const std::string& line) {
        return engine->scene().find("Lyrics/Anim/" + line)->getComponent<eng::Text>()->text;
    }
    std::string state() { return anim->getCurrentAnimatorStateInfo(0).name; }
    float alpha() { return engine->scene().find("Lyrics/Anim")->getComponent<eng::CanvasGroup>()->alpha; }
};

TEST_F(LyricsBlock, ShowsEachLineAtItsTimeInTheGroupsInTurn) {
    load();
    EXPECT_EQ(lyrics->animationClips, (std::vector<std::string>{"Lyric0", "Lyric1", "Lyric2", "FinalOut"}));
    EXPECT_EQ(lyrics->TotalLyricAnim, 3);
    // Seven lines of 0.5 s, then one of 0.25 s.
    std::vector<std::pair<std::string, std::string>> lines;
    for (int i = 1; i <= 7; ++i) lines.push_back({"line " + std::to_string(i - 1), std::to_string(i * 0.5)});
    ASSERT_EQ(loadLyrics(file("song.txt", lyricsDocument(lines))), true);
    EXPECT_EQ(lyrics->totalTheme, 7);
    EXPECT_FLOAT_EQ(lyrics->lyricals[2].lyricalTime, 0.5f);

    const double started = eng::Time::time();
    lyrics->playLyrics();
    const char* groupLine[] = {"Line0", "Line1", "Line2"};
    for (int i = 0; i < 7; ++i) {
        // A quarter into the line (4 frames of its 8): its group shows it and its clip is a
        // quarter... of the 1-second clip stretched to 0.5 s, i.e. half way.
        frames(4);
        const int group = i % 3;
        SCOPED_TRACE("line " + std::to_string(i) + " at " + std::to_string(eng::Time::time() - started) + " s");
        EXPECT_EQ(text(groupLine[group]), "line " + std::to_string(i));
        if (group == 0) {
            EXPECT_EQ(text("Line0Shadow"), "line " + std::to_string(i));
            EXPECT_TRUE(engine->scene().find("Lyrics/Anim/Line0")->getComponent<eng::LetterAnimation>()->isPlaying());
        }
        EXPECT_EQ(state(), "Lyric" + std::to_string(group));
        EXPECT_FLOAT_EQ(anim->speed, 2);
        EXPECT_NEAR(alpha(), 0.5f, 0.07f);
        EXPECT_EQ(lyrics->textCounter, group);
        frames(4);
    }
    // After the last line's wait the routine ends; the last line stays until stopped.
    frames(1);
    EXPECT_FALSE(lyrics->isPlayingLines());
    EXPECT_EQ(text("Line0"), "line 6");

    lyrics->stopLyrics();
    frames(1);
    EXPECT_EQ(state(), "FinalOut");
    EXPECT_FALSE(anim->enabled());
    EXPECT_EQ(lyrics->textCounter, 0);
    EXPECT_FALSE(engine->scene().find("Lyrics/Anim/Line0")->getComponent<eng::LetterAnimation>()->isPlaying());
}

TEST_F(LyricsBlock, PlayingAgainRestartsFromTheFirstLineWithOneRoutine) {
    load();
    ASSERT_EQ(loadLyrics(file("song.txt", lyricsDocument({{"a", "0.5"}, {"b", "1"}, {"c", "1.5"}, {"d", "2"}}))), true);
    lyrics->playLyrics();
    frames(12);  // into line "b"
    EXPECT_EQ(text("Line1"), "b");
    lyrics->playLyrics();
    lyrics->playLyrics();
    EXPECT_EQ(text("Line0"), "a");
    frames(4);
    EXPECT_EQ(text("Line1"), "b");  // from the earlier run, not yet replaced
    EXPECT_EQ(text("Line2"), "");   // the earlier run would have shown "c" here by now
    frames(4);
    EXPECT_EQ(text("Line1"), "b");
    EXPECT_EQ(lyrics->textCounter, 1);
    frames(8);
    EXPECT_EQ(text("Line2"), "c");
    EXPECT_EQ(lyrics->textCounter, 2);
}

// Without a clip whose name holds "Lyric", every line uses group 0 and the first clip.
TEST_F(LyricsBlock, WithoutLyricClipsUsesTheFirstGroupAndClip) {
    load(R"({"Anim": {"components": {"Animator": {"controller": {
      "parameters": [{"name": "Pop", "type": "Trigger"}, {"name": "FinalOut", "type": "Trigger"}],
      "clips": [{"name": "Pop", "length": 1}, {"name": "FinalOut", "length": 1}],
      "layers": [{"defaultState": "FinalOut", "states": [{"name": "Pop", "clip": "Pop"}, {"name": "FinalOut", "clip": "FinalOut"}],
                  "anyState": [{"to": "Pop", "conditions": [{"parameter": "Pop"}]}]}]}}}}})");
    EXPECT_EQ(lyrics->TotalLyricAnim, 0);
    ASSERT_EQ(loadLyrics(file("song.txt", lyricsDocument({{"a", "0.5"}, {"b", "1"}, {"c", "1.5"}}))), true);
    lyrics->playLyrics();
    for (const char* line : {"a", "b", "c"}) {
        frames(4);
        EXPECT_EQ(text("Line0"), line);
        EXPECT_EQ(state(), "Pop");
        EXPECT_EQ(lyrics->textCounter, 0);
        frames(4);
    }
    EXPECT_EQ(text("Line1"), "");
}

TEST_F(LyricsBlock, ReadsTimesWrittenAsNumbersOrTexts) {
    load();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;
        std::vector<float> durations;
    };
    const Case cases[] = {
        {"numbers", {{"a", "3.5"}, {"b", "6"}, {"c", "9.25"}}, {3.5f, 2.5f, 3.25f}},
        {"texts", {{"a", "\"3.5\""}, {"b", "\"6.0\""}, {"c", "\"9.25\""}}, {3.5f, 2.5f, 3.25f}},
        {"both", {{"a", "\"3.5\""}, {"b", "6"}}, {3.5f, 2.5f}},
        {"the same time twice", {{"a", "1"}, {"b", "1"}}, {1, 0}},
        {"no lines", {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(loadLyrics(file("song.txt", lyricsDocument(c.lines))), true);
        ASSERT_EQ(lyrics->lyricals.size(), c.durations.size());
        EXPECT_EQ(lyrics->totalTheme, static_cast<int>(c.durations.size()));
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            EXPECT_EQ(lyrics->lyricals[i].lyrical, c.lines[i].first);
            EXPECT_FLOAT_EQ(lyrics->lyricals[i].lyricalTime, c.durations[i]);
        }
    }
    // No lines: playing shows nothing and ends at once.
    lyrics->playLyrics();
    EXPECT_FALSE(lyrics->isPlayingLines());
    frames(2);
    EXPECT_EQ(text("Line0"), "");
}

TEST_F(LyricsBlock, RefusesBrokenFilesWithALogLineAndKeepsItsLines) {
    load();
    ASSERT_EQ(loadLyrics(file("good.txt", lyricsDocument({{"kept", "2"}}))), true);
    struct Case {
        const char* what;
        fs::path file;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", dir / "nothing-here.txt", "cannot be read"},
        {"not enciphered", file("plain.txt", lyricsDocument({{"a", "1"}}), false), "lyrics file"},
        {"not JSON", file("notjson.txt", "{\"_LyricalContent\": ["), "lyrics file"},
        {"no lines array", file("nolines.txt", R"({"_LyricalContent": [{"Hindi": []}]})"), "\"English\""},
        {"no content", file("nocontent.txt", R"({"songs": []})"), "\"_LyricalContent\""},
        {"a time that is not a number", file("badtime.txt", lyricsDocument({{"a", "1"}, {"b", "\"soon\""}})),
         "line 1: \"LyricsTime\" is not a number"},
        {"a missing time", file("notime.txt", R"({"_LyricalContent": [{"English": [{"Lyrics": "a"}]}]})"),
         "line 0: \"LyricsTime\" is not a number"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::LogCapture log;
        EXPECT_EQ(loadLyrics(c.file), false);
        const auto lines = log.lines(c.file.string());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        ASSERT_EQ(lyrics->lyricals.size(), 1u);
        EXPECT_EQ(lyrics->lyricals[0].lyrical, "kept");
        EXPECT_EQ(lyrics->totalTheme, 1);
    }
}

}  // namespace
