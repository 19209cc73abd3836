// The music-end watcher, failures, a frame of another shape, a recording killed with SIGKILL and
// the same recording made twice, on the small editor scene.

#include "recording/RecordingTestSupport.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "app/AppHarness.h"

namespace {

using namespace rectest;

// The scene's source has playOnAwake off, so it is stopped from the first frame. musicStops counts
// what the flow's musicStopped event reports to the host.
TEST(MusicEndWatcher, HandlesEachStopOnceOutsideARecording) {
    EditorScene scene(1.0);
    // Stopped when the watcher starts: one stop, not one per frame.
    scene.ui->frames(10);
    // The scene's constructor already ran three frames before these ten, so a report for each
    // stopped frame would push the count far above 1.
    EXPECT_EQ(scene.host().musicStops, 1);
    // Played to its end: one more.
    scene.musicSource().play();
    scene.ui->frames(5);
    // Starting to play is not a stop: the count must hold while the clip runs.
    EXPECT_EQ(scene.host().musicStops, 1);
    scene.runUntil([&] { return !scene.musicSource().isPlaying(); });
    scene.ui->frames(10);
    EXPECT_EQ(scene.host().musicStops, 2);
    // Stopped by hand halfway: one more.
    scene.musicSource().play();
    scene.ui->frames(3);
    scene.musicSource().stop();
    scene.ui->frames(10);
    EXPECT_EQ(scene.host().musicStops, 3);
    EXPECT_TRUE(scene.visibleVideos().empty()) << "no recording outside a save";
}

TEST(MusicEndWatcher, EndsTheRecordingInTheFrameAfterTheMusicEnds) {
    EditorScene scene(1.5);
    // Saved while the editor plays, as a user does: the save's own stop of the music is not the end.
    scene.musicSource().play();
    scene.ui->frames(5);
    // A baseline, because the source that was stopped at scene start has already been counted.
    const int stopsBefore = scene.host().musicStops;
    scene.tapSave();
    ASSERT_TRUE(scene.runUntil([&] { return scene.musicSource().isPlaying(); }));
    std::uint64_t musicEnded = 0, recordingEnded = 0;
    // Frames are stepped by hand because the exact numbers of two of them are needed; 0 stands for
    // "not seen yet". The limit is on the engine's frame count, not on passes of this loop.
    while (recordingEnded == 0 && eng::Time::frameCount() < 2000) {
        scene.ui->engine->runFrame();
        if (!musicEnded && !scene.musicSource().isPlaying()) musicEnded = eng::Time::frameCount();
        if (!scene.flowRecording()) recordingEnded = eng::Time::frameCount();
    }
    ASSERT_NE(musicEnded, 0u);
    // If the music is first seen stopped after frame 60, the recording must still be on then and
    // be off after frame 61.
    EXPECT_EQ(recordingEnded, musicEnded + 1);
    EXPECT_EQ(scene.host().musicStops, stopsBefore) << "during a recording the watcher ends it instead";
    // The handover comes later than the end of the recording, since the encoder finishes on its
    // own thread.
    ASSERT_TRUE(scene.runUntil([&] { return !scene.host().stored.empty(); }));
}

// Log lines of a test.
class LogLines {
public:
    // Takes the place of the process-wide default logger for as long as the object lives, so code
    // that logs through spdlog's default logger lands in stream_.
    LogLines() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
        previous_ = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
    }
    // The old logger goes back before the members are destroyed; otherwise the default logger
    // would go on writing to a stream that no longer exists.
    ~LogLines() { spdlog::set_default_logger(previous_); }
    std::string text() const { return stream_.str(); }

private:
    // Must stay declared before sink_: the sink keeps a reference to this stream, and members are
    // built in declaration order.
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

TEST(RecordingFailure, ShowsAToastLeavesNothingAndReturnsToTheEditor) {
    struct Case {
        const char* what;
        bool outputIsAFile;    // the video file cannot be made at all
        rlim_t fileSizeLimit;  // writing stops when the file reaches this size (a full disk)
    };
    // The first case asks for no size limit, as its folder is what fails; the second lets the file
    // start and then stops it at 16384 bytes.
    const Case cases[] = {{"output folder unusable", true, RLIM_INFINITY}, {"disk full", false, 16 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorScene scene(8.0);
        // A noisy photo, so that the encoder spends its bitrate and the file grows at once.
        std::vector<std::uint8_t> noise(256 * 256 * 4);
        std::uint32_t seed = 12345;
        // A generator with a fixed start gives the same noise in each run. The unsigned product
        // wraps at 32 bits, and the top byte is kept because the low bits of such a generator
        // repeat quickly.
        for (auto& v : noise) v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        scene.ui->get<eng::RawImage>("Canvas/Editor/VideoArea/Photo").texture =
            std::make_shared<eng::Texture2D>(256, 256, noise);
        if (c.outputIsAFile) {
            // A plain file takes the folder's path, so nothing can be created below it. This has
            // to follow the scene's constructor, which makes the folder.
            fs::remove_all(scene.output);
            tooltest::writeFile(scene.output, "not a folder");
        }
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        // Passing the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
        // it lets the write fail with an error that the recording has to handle.
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // Only the soft limit changes. With the hard limit untouched, the process may raise the
        // soft one again afterwards.
        limited.rlim_cur = c.fileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &limited);
        LogLines log;
        // The history is static and may hold toasts from the earlier case, so a new one is
        // recognised by growth.
        const std::size_t toastsBefore = platform::Toast::history().size();
        scene.tapSave();
        const bool ended = scene.runUntil([&] { return platform::Toast::history().size() > toastsBefore; }, 4000);
        // Restored before the first ASSERT, which returns from the test and would leave the limit
        // on for the whole process. The limit goes before the handler, so no write can hit it once
        // the signal can kill again.
        setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, previousHandler);
        ASSERT_TRUE(ended) << "no toast";
        scene.ui->frames(5);
        EXPECT_EQ(platform::Toast::history().back().text, "Your video could not be saved. Please Try Again...");
        EXPECT_NE(log.text().find("failed"), std::string::npos) << log.text();
        EXPECT_FALSE(scene.flowRecording());
        EXPECT_TRUE(scene.ui->object("Canvas/Editor/Controls").activeInHierarchy()) << "back in the editor";
        EXPECT_FALSE(scene.ui->object("Canvas/Rendering").activeInHierarchy());
        ASSERT_TRUE(scene.ui->scene().find("Canvas/Editor/VideoArea")) << "the video area is back in the editor";
        // The scene lists Black, VideoArea and Controls in this order. Had the first two been
        // taken out and merely appended again, Controls would be at 0 and they at 1 and 2, drawn
        // over it.
        EXPECT_EQ(scene.ui->object("Canvas/Editor/Black").siblingIndex(), 0u) << "in its place, under the controls";
        EXPECT_EQ(scene.ui->object("Canvas/Editor/VideoArea").siblingIndex(), 1u);
        EXPECT_FALSE(scene.musicSource().isPlaying());
        EXPECT_EQ(scene.host().editorClosed, 0);
        EXPECT_TRUE(scene.host().stored.empty());
        // entries also counts hidden files, so a leftover temporary fails this. The other case is
        // left out because its output is a file, which a directory iterator cannot open.
        if (!c.outputIsAFile) EXPECT_EQ(EditorScene::entries(scene.output), 0u) << "nothing left behind";
        EXPECT_TRUE(scene.thumbnails().empty());
        EXPECT_TRUE(VideoRecord::videoPath.empty());
    }
}

TEST(RecordingShape, AFrameOfAnotherShapeIsLetterboxedNotStretched) {
    LogLines log;
    EditorScene scene(1.0, 1280, 720);  // the component's defaults: landscape
    scene.tapSave();
    ASSERT_TRUE(scene.runUntil([&] { return !scene.host().stored.empty(); }));
    const fs::path video = scene.host().stored.front();
    const auto info = mediatest::probe(video);
    EXPECT_EQ(info["streams"][0]["width"], 1280);
    EXPECT_EQ(info["streams"][0]["height"], 720);
    EXPECT_NE(log.text().find("letterboxed into 406 x 720 at (436, 0)"), std::string::npos) << log.text();
    const auto rgb = frameAsTagged(video, 0.25, 1280, 720);
    ASSERT_EQ(rgb.size(), 1280u * 720 * 3);
    struct Spot {
        int x, y;
        std::array<int, 3> colour;
    };
    const Spot spots[] = {{100, 360, {0, 0, 0}},      {1180, 360, {0, 0, 0}},  // bars
                          {640, 540, colourAt(0.25)}, {640, 180, kOrange},     // panel, photo
                          {445, 540, colourAt(0.25)}, {1170 - 340, 180, kOrange}};
    for (const Spot& s : spots) EXPECT_LE(distance(pixel(rgb, 1280, s.x, s.y), s.colour), 14) << s.x << "," << s.y;
    // The photo's pure colour patches (40 of its 200 pixels each, over 406 of the video's) keep
    // their colours through the scaler too.
    for (std::size_t i = 0; i < kPatches.size(); ++i) {
        const int x = 436 + static_cast<int>(2.03 * (20 + 40 * static_cast<double>(i)));
        for (int y : {60, 300}) EXPECT_LE(distance(pixel(rgb, 1280, x, y), kPatches[i]), 12) << x << "," << y;
    }
}

// The child side of the SIGKILL test: a long recording into the folders it is given.
TEST(RecordingChild, RecordsUntilKilled) {
    // In a normal run of all tests the variable is unset and this test skips itself; the parent
    // sets it to its own scratch folder.
    const char* root = std::getenv("GLIMMORA_RECORDING_CHILD_ROOT");
    if (!root) GTEST_SKIP() << "runs only as the child of RecordingKilled";
    spdlog::set_level(spdlog::level::off);
    EditorScene scene(120.0, 720, 1280, root);
    scene.tapSave();
    // The condition is never true, so frames run on until the parent's kill; the frame limit only
    // bounds a child that is left alone.
    scene.runUntil([] { return false; }, 1'000'000);
}

TEST(RecordingKilled, LeavesNothingThatCountsAsAVideoAndTheNextStartIsClean) {
    apptest::AppHarness app;
    // Has to be the folder that EditorScene derives from the root handed to the child, or the
    // parent would watch the wrong place.
    const fs::path output = app.pictures / "Glimmora Video Maker";
    {
        // Starts this same test program again, limited by the filter to the child test, so the
        // kill hits a separate process.
        tooltest::ChildProcess child({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=RecordingChild.*"},
                                     {{"GLIMMORA_RECORDING_CHILD_ROOT", app.scratch.path().string()}});
        // Wait until the recording is well under way: its temporary file has grown.
        bool writing = false;
        // Up to 6000 waits of 10 ms, about a minute. A folder that does not exist yet counts as
        // not writing yet.
        for (int i = 0; i < 6000 && !writing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::error_code ec;
            if (fs::is_directory(output, ec))
                for (const auto& e : fs::directory_iterator(output, ec))
                    if (e.path().filename().string()[0] == '.' && fs::file_size(e.path(), ec) > 50'000) writing = true;
        }
        ASSERT_TRUE(writing) << "the child never recorded";
        ::kill(child.pid(), SIGKILL);
    }  // reaped
    EXPECT_TRUE(EditorScene::visible(output).empty()) << "a killed recording leaves no visible video";
    EXPECT_TRUE(EditorScene::visible(app.dataRoot / "VideoThumbnail").empty()) << "and no thumbnail";
    // Gives the zero after the restart its meaning: without a leftover here, that check would pass
    // with no cleaning at all.
    EXPECT_GT(EditorScene::entries(output), 0u) << "its hidden temporary is still there";

    // The next start removes the temporary of the killed run.
    app.start("http://127.0.0.1:9/");
    app.engine->runFrame();
    EXPECT_EQ(EditorScene::entries(output), 0u);
    app.stop();
}

TEST(RecordingDeterminism, TheSameSceneGivesTheSameFramesAndSamples) {
    std::vector<std::string> hashes;
    for (int run = 0; run < 2; ++run) {
        EditorScene scene(2.0);
        scene.tapSave();
        ASSERT_TRUE(scene.runUntil([&] { return !scene.host().stored.empty(); }));
        // framemd5 prints a hash for each decoded frame of picture and sound, so differences in
        // the container alone do not matter. It runs inside the loop because the video lies in the
        // scene's own folder.
        hashes.push_back(mediatest::run("ffmpeg -nostdin -loglevel error -i " +
                                        mediatest::quoted(scene.host().stored.front()) + " -f framemd5 -"));
    }
    // Two empty outputs would compare equal, so a decode that printed nothing must fail here
    // first.
    EXPECT_GT(hashes[0].size(), 1000u);
    EXPECT_EQ(hashes[0], hashes[1]) << "decoded frames and samples differ between two recordings";
}

}  // namespace
