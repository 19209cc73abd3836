// Save from the editor of the app's real scene: an installed template opened from the home list,
// the save button and the save popup tapped as a user does; the video of the template's music
// appears in the output folder with its thumbnail, the editor closes and the creations screen
// shows.

#include <regex>

#include "creations/VideoCreation.h"
#include "creations/VideoDetails.h"
#include "editor/EditorTestSupport.h"
#include "platform/Toast.h"

namespace {

namespace fs = std::filesystem;

class SaveFromEditor : public editortest::EditorTest {};

TEST_F(SaveFromEditor, RecordsTheTemplateToTheEndOfItsMusicAndShowsTheCreations) {
    constexpr double kMusicSeconds = 2.5;
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, kMusicSeconds, 44100, 2);
    startWith({{.asset = "tpl"}});
    // The recording reads the rendered frames back.
    ui.reset();
    ui = std::make_unique<eng::UiSystem>(*app.engine);
    open("tpl");
    play(0.5);

    tap("Canvas/VideoEditingScreen/TopBar/SaveButton");
    ASSERT_TRUE(shown("Canvas/VideoEditingScreen/SaveVideoPopup"));
    tap("Canvas/VideoEditingScreen/SaveVideoPopup/Card/SaveButton");
    EXPECT_TRUE(FetchServerData::isStartRecord);
    EXPECT_TRUE(shown("Canvas/VideoRendering"));
    EXPECT_FALSE(shown("Canvas/VideoEditingScreen/SaveVideoPopup"));

    const fs::path output = app.pictures / "Glimmora Video Maker";
    ASSERT_TRUE(app.runUntil(
        [&] {
            return !platform::Toast::history().empty() &&
                   platform::Toast::history().back().text == "Your Video is Stored on Gallery.";
        },
        20000));
    EXPECT_FALSE(FetchServerData::isStartRecord);
    EXPECT_TRUE(shown("Canvas/CreatedVideoPreviewScreen"));
    EXPECT_FALSE(shown("Canvas/VideoEditingScreen")) << "the editor closes after the hand-over";

    std::vector<fs::path> videos;
    for (const auto& e : fs::directory_iterator(output)) videos.push_back(e.path());
    ASSERT_EQ(videos.size(), 1u) << "the video and nothing else";
    EXPECT_TRUE(std::regex_match(videos[0].filename().string(), std::regex(R"(Glimmora_\d{4}(_\d\d){5}_\d{3}\.mp4)")));
    const auto info = mediatest::probe(videos[0]);
    for (const auto& s : info["streams"])
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["width"], 720);
            EXPECT_EQ(s["height"], 1280);
        }
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), editortest::musicSeconds(song), 1.0 / 30);
    fs::path thumbnail = app.dataRoot / "VideoThumbnail" / videos[0].filename();
    thumbnail.replace_extension(".jpg");
    EXPECT_TRUE(fs::exists(thumbnail)) << thumbnail;
}

// The creations list shown once before a save (so scanned already) gets the new video at its top
// when the recording is handed over, above the video it listed before.
TEST_F(SaveFromEditor, ANewVideoJoinsTheTopOfACreationsListShownBefore) {
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, 1.5, 44100, 2);
    startWith({{.asset = "tpl"}});
    const fs::path output = app.pictures / "Glimmora Video Maker";
    const fs::path older = output / "Glimmora_2020_01_01_00_00_00_000.mp4";
    fs::create_directories(output);
    fs::copy_file(song, older);
    ui.reset();
    ui = std::make_unique<eng::UiSystem>(*app.engine);

    tap("Canvas/MainScreen/TopBar/CreationsButton");
    ASSERT_TRUE(shown("Canvas/CreatedVideoPreviewScreen"));
    VideoCreation* list = VideoCreation::instance();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 1u);
    tap("Canvas/CreatedVideoPreviewScreen/TopBar/BackButton");
    app.engine->run(20);
    ASSERT_FALSE(shown("Canvas/CreatedVideoPreviewScreen"));

    open("tpl");
    tap("Canvas/VideoEditingScreen/TopBar/SaveButton");
    tap("Canvas/VideoEditingScreen/SaveVideoPopup/Card/SaveButton");
    ASSERT_TRUE(app.runUntil([&] { return !FetchServerData::isStartRecord && list->items().size() == 2; }, 20000));
    EXPECT_TRUE(shown("Canvas/CreatedVideoPreviewScreen"));
    const auto items = list->items();
    EXPECT_NE(items[0]->videoPath, older.string());
    EXPECT_TRUE(fs::equivalent(fs::path(items[0]->videoPath).parent_path(), output));
    EXPECT_TRUE(fs::exists(items[0]->videoPath));
    EXPECT_EQ(items[1]->videoPath, older.string());
}

}  // namespace
