// `glimmora make` as a process against the content server on 127.0.0.1 with a small packed site:
// the video it makes (read back with ffprobe and ffmpeg), and its errors, each one line with exit
// status 1 and nothing in the output folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "app/AppHarness.h"
#include "platform/MediaTestSupport.h"
#include "tools/ContentServer.h"
#include "tools/SampleMusicPacker.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

class MakeCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tooltest::ScratchDir();
        tools::SampleSitePacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "make_site.json", dir_->path() / "site");
        tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", dir_->path() / "site");
        mediatest::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=0x1edcc8:s=600x800 -frames:v 1 " +
                       mediatest::quoted(tealPhoto()));
        server_ = new tools::ContentServer({dir_->path() / "site", "127.0.0.1", 0});
        server_->start();
        tooltest::writeFile(dir_->path() / "not_a_photo.png", "plain text");
        ::mkfifo((dir_->path() / "photo.fifo").c_str(), 0600);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        server_ = nullptr;
        dir_ = nullptr;
    }
    static std::string url() { return server_->baseUrl(); }
    // A photo of one colour, kTeal, to find in the frames.
    static fs::path tealPhoto() { return dir_->path() / "teal.png"; }
    static constexpr std::array<int, 3> kTeal{30, 220, 200};

    // One run on fresh folders under `run`.
    static tooltest::ToolRun make(const fs::path& run, std::vector<std::string> args,
                                  const std::string& server = url()) {
        std::vector<std::string> argv{GLIMMORA_APP_BINARY, "make",
                                      "--server",          server,
                                      "--data-root",       (run / "data").string(),
                                      "--pictures-dir",    (run / "pictures").string(),
                                      "--progress",        "lines"};
        argv.insert(argv.end(), args.begin(), args.end());
        return tooltest::runTool(argv, "", {{"XDG_CONFIG_HOME", run.string()}});
    }
    static fs::path output(const fs::path& run) { return run / "pictures" / "Glimmora Video Maker"; }
    static std::vector<fs::path> filesIn(const fs::path& folder) {
        std::vector<fs::path> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
        return out;
    }
    static std::string lastLine(const std::string& text) {
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    }

    // The top-level boxes of an MP4, in file order.
    static std::vector<std::string> topBoxes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> out;
        const auto size = static_cast<std::uint64_t>(fs::file_size(file));
        std::uint64_t at = 0;
        while (at + 8 <= size) {
            unsigned char head[16];
            in.seekg(static_cast<std::streamoff>(at));
            in.read(reinterpret_cast<char*>(head), 16);
            std::uint64_t length = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
            if (length == 1) {
                length = 0;
                for (int i = 8; i < 16; ++i) length = (length << 8) | head[i];
            }
            out.emplace_back(reinterpret_cast<const char*>(head) + 4, 4);
            if (length < 8) break;
            at += length;
        }
        return out;
    }
    // The decoded frames, one per second, shrunk to 90 x 160 RGB.
    static std::vector<std::string> framesPerSecond(const fs::path& video) {
        const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -i " + mediatest::quoted(video) +
                                               " -vf fps=1,scale=90:160 -f rawvideo -pix_fmt rgb24 -");
        std::vector<std::string> frames;
        constexpr std::size_t kFrame = 90 * 160 * 3;
        for (std::size_t at = 0; at + kFrame <= raw.size(); at += kFrame) frames.push_back(raw.substr(at, kFrame));
        return frames;
    }
    // The share of a frame's pixels within `tolerance` of a colour.
    static double shareOf(const std::string& rgb, std::array<int, 3> colour, int tolerance) {
        std::size_t near = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            bool all = true;
            for (std::size_t c = 0; c < 3; ++c)
                all = all && std::abs(static_cast<unsigned char>(rgb[i + c]) - colour[c]) <= tolerance;
            near += all;
        }
        return static_cast<double>(near) / static_cast<double>(rgb.size() / 3);
    }
    // The share of a frame's pixels that are a mid grey (equal channels, neither dark nor white).
    static double greyShare(const std::string& rgb) {
        std::size_t grey = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                      b = static_cast<unsigned char>(rgb[i + 2]);
            grey += std::abs(r - g) <= 10 && std::abs(g - b) <= 10 && r > 60 && r < 230;
        }
        return static_cast<double>(grey) / static_cast<double>(rgb.size() / 3);
    }
    // The mean difference of two 90 x 160 RGB frames over the rows [from, to).
    static double meanDifference(const std::string& a, const std::string& b, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from * 90 * 3; i < to * 90 * 3 && i < a.size() && i < b.size(); ++i)
            sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
        return sum / static_cast<double>((to - from) * 90 * 3);
    }
    // The lag (in samples, positive when `track` is late) at which `track` best matches `music`,
    // within +-range, over the first `count` samples of the music.
    static long bestLag(const std::vector<float>& music, const std::vector<float>& track, long range,
                        std::size_t count) {
        double best = -1e30;
        long bestAt = 0;
        for (long lag = -range; lag <= range; ++lag) {
            double sum = 0;
            for (std::size_t i = static_cast<std::size_t>(range); i < count; ++i) {
                const long j = static_cast<long>(i) + lag;
                if (j >= 0 && static_cast<std::size_t>(j) < track.size() && i < music.size())
                    sum += double(music[i]) * track[static_cast<std::size_t>(j)];
            }
            if (sum > best) best = sum, bestAt = lag;
        }
        return bestAt;
    }

    // The template with the teal photo and a name, nothing else chosen.
    static std::vector<std::string> plainArgs() {
        return {"--template", "Golden Wishes", "--photo", tealPhoto().string(), "--name", "Anna"};
    }
    // One run per name for the whole suite, so that tests can share a video to compare with.
    static const tooltest::ToolRun& makeOnce(const std::string& name, const std::vector<std::string>& args) {
        static std::map<std::string, tooltest::ToolRun> runs;
        if (!runs.contains(name)) runs[name] = make(dir_->path() / name, args);
        return runs[name];
    }

    // A make of the plain template with these options added; its video, or empty after a failure.
    static fs::path made(const fs::path& run, const std::vector<std::string>& options) {
        std::vector<std::string> args = plainArgs();
        args.insert(args.end(), options.begin(), options.end());
        const tooltest::ToolRun result = make(run, args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.status == 0 ? fs::path(lastLine(result.out)) : fs::path();
    }
    // The frames of the video without options, once a second.
    static std::vector<std::string> plainFrames() {
        const tooltest::ToolRun& plain = makeOnce("video one", plainArgs());
        EXPECT_EQ(plain.status, 0) << plain.err;
        return plain.status == 0 ? framesPerSecond(lastLine(plain.out)) : std::vector<std::string>{};
    }

    struct ErrorCase {
        const char* what;
        std::vector<std::string> args;
        bool reachable;
        const char* says;
    };
    static void expectErrors(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path run = dir_->path() / (std::string("error ") + c.what);
            const tooltest::ToolRun made = make(run, c.args, c.reachable ? url() : apptest::closedPortUrl());
            EXPECT_EQ(made.status, 1);
            EXPECT_NE(lastLine(made.err).find(c.says), std::string::npos) << made.err;
            EXPECT_EQ(lastLine(made.err).rfind("glimmora make: ", 0), 0u) << made.err;
            EXPECT_TRUE(filesIn(output(run)).empty());
        }
    }

    static tooltest::ScratchDir* dir_;
    static tools::ContentServer* server_;
};
tooltest::ScratchDir* MakeCommandTest::dir_ = nullptr;
tools::ContentServer* MakeCommandTest::server_ = nullptr;

// Two makes of the same template with the same photo and name, each on fresh folders.
TEST_F(MakeCommandTest, TheVideoIsTheTemplateWithThePhotoInStepWithItsMusicAndTheSameEachTime) {
    std::vector<fs::path> videos;
    for (const char* name : {"video one", "video two"}) {
        const fs::path run = dir_->path() / name;
        const tooltest::ToolRun& made = makeOnce(name, plainArgs());
        ASSERT_EQ(made.status, 0) << made.err;
        const fs::path video = lastLine(made.out);
        EXPECT_EQ(video.parent_path(), output(run));
        EXPECT_EQ(filesIn(output(run)), std::vector<fs::path>{video}) << "only the finished video is left";
        videos.push_back(video);
    }
    const fs::path video = videos[0];
    const fs::path mp3 =
        dir_->path() / "video one" / "data" / "00HomeData_Video" / "golden_wishes_package" / "golden_wishes.mp3";
    ASSERT_TRUE(fs::exists(mp3));

    // H.264 + AAC in MP4, the index (moov) before the media (mdat), 720 x 1280 at 30 fps.
    const nlohmann::json probed = mediatest::probe(video);
    EXPECT_NE(probed["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
    ASSERT_EQ(probed["streams"].size(), 2u);
    const auto& picture = probed["streams"][0]["codec_type"] == "video" ? probed["streams"][0] : probed["streams"][1];
    const auto& sound = probed["streams"][0]["codec_type"] == "video" ? probed["streams"][1] : probed["streams"][0];
    EXPECT_EQ(picture["codec_name"], "h264");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_EQ(picture["width"], 720);
    EXPECT_EQ(picture["height"], 1280);
    EXPECT_EQ(picture["r_frame_rate"], "30/1");
    const std::vector<std::string> boxes = topBoxes(video);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"),
               mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);

    // Its length is the music's, within one frame; its sound is the music, in step within a frame.
    constexpr int kRate = 8000;
    const std::vector<float> music = mediatest::decodeWithFfmpeg(mp3, kRate, 1);
    const std::vector<float> track = mediatest::decodeWithFfmpeg(video, kRate, 1);
    const double musicSeconds = static_cast<double>(music.size()) / kRate;
    EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), musicSeconds, 1.0 / 30);
    EXPECT_NEAR(static_cast<double>(track.size()) / kRate, musicSeconds, 1.0 / 30);
    ASSERT_GT(mediatest::rms(track, 0, track.size()), 0.01) << "the track is not silent";
    EXPECT_LE(std::abs(bestLag(music, track, kRate / 10, std::min<std::size_t>(music.size(), 4 * kRate))), kRate / 30);

    // The photo's colour covers a good part of some frame.
    const std::vector<std::string> frames = framesPerSecond(video);
    ASSERT_GE(frames.size(), 3u);
    double most = 0;
    for (const std::string& frame : frames) most = std::max(most, shareOf(frame, kTeal, 24));
    EXPECT_GT(most, 0.05) << "the photo is not seen in the frames";
    // The template fills the whole portrait frame: no black border around a smaller stage.
    for (const std::string& frame : frames)
        EXPECT_LT(shareOf(frame, {0, 0, 0}, 16), 0.01) << "black around the template";

    // The second make decodes to the same frames and samples.
    const std::string decoded = "ffmpeg -nostdin -loglevel error -i %s -map 0 -f framemd5 -";
    auto hashes = [&](const fs::path& v) {
        std::string command = decoded;
        command.replace(command.find("%s"), 2, mediatest::quoted(v));
        return mediatest::run(command);
    };
    EXPECT_EQ(hashes(videos[0]), hashes(videos[1]));
}

// The made video names its colours (as its converter wrote them) and when it was made, so that a
// player shows the colours as drawn.
TEST_F(MakeCommandTest, TheVideoNamesItsColoursAndWhenItWasMade) {
    const tooltest::ToolRun& made = makeOnce("video one", plainArgs());
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path video = lastLine(made.out);
    const nlohmann::json probed = mediatest::probe(video);
    const auto& picture = probed["streams"][0]["codec_type"] == "video" ? probed["streams"][0] : probed["streams"][1];
    EXPECT_EQ(picture.value("color_space", ""), "smpte170m");
    EXPECT_EQ(picture.value("color_range", ""), "tv");
    EXPECT_EQ(picture.value("color_primaries", ""), "bt709");
    EXPECT_EQ(picture.value("color_transfer", ""), "bt709");
    // UTC, ISO 8601, at most a few minutes before the file was complete.
    const std::string created = probed["format"]["tags"].value("creation_time", "");
    std::tm utc{};
    ASSERT_EQ(created.size(), std::string("2027-01-01T00:00:00.000000Z").size()) << created;
    ASSERT_NE(strptime(created.c_str(), "%Y-%m-%dT%H:%M:%S", &utc), nullptr) << created;
    EXPECT_EQ(created.back(), 'Z');
    const auto when = std::chrono::system_clock::from_time_t(timegm(&utc));
    struct stat file {};
    ASSERT_EQ(stat(video.c_str(), &file), 0);
    const auto written = std::chrono::system_clock::from_time_t(file.st_mtime) + std::chrono::seconds(1);
    EXPECT_LE(when, written) << created;
    EXPECT_GE(when, written - std::chrono::minutes(5)) << created;
}

// The options are picked in the editor as a user would; each shows in the video. One make per
// test besides the video without options that they compare with (each test has a time limit).

TEST_F(MakeCommandTest, ALibraryTrackATransitionAndAFilterReachTheVideo) {
    constexpr int kRate = 8000;
    const fs::path run = dir_->path() / "track transition filter";
    const fs::path video = made(run, {"--music", "cake time", "--transition", "Circle", "--filter", "grey"});
    ASSERT_FALSE(video.empty());
    // The track, installed from the music sheet, is the video's sound: its length.
    const fs::path mp3 = run / "data" / "00HomeData_Audio" / "music_cake" / "music_cake.mp3";
    ASSERT_TRUE(fs::exists(mp3));
    const double track = static_cast<double>(mediatest::decodeWithFfmpeg(mp3, kRate, 1).size()) / kRate;
    const fs::path own = run / "data" / "00HomeData_Video" / "golden_wishes_package" / "golden_wishes.mp3";
    const double template_ = static_cast<double>(mediatest::decodeWithFfmpeg(own, kRate, 1).size()) / kRate;
    ASSERT_GT(std::abs(track - template_), 0.2) << "the two musics must differ in length";
    EXPECT_NEAR(static_cast<double>(mediatest::decodeWithFfmpeg(video, kRate, 1).size()) / kRate, track, 1.0 / 30);
    // The grey filter: the photo has lost its colour, a grey photo is there.
    double teal = 0, grey = 0;
    for (const std::string& frame : framesPerSecond(video)) {
        teal = std::max(teal, shareOf(frame, kTeal, 24));
        grey = std::max(grey, greyShare(frame));
    }
    EXPECT_LT(teal, 0.005) << "the photo keeps its colour";
    EXPECT_GT(grey, 0.05) << "no grey photo in the frames";
}

// --trim cuts the window in the trim screen: of the --music track (its "use" takes the cut) or,
// alone, of the template's own music. The video lasts the window and its sound is the window's.
TEST_F(MakeCommandTest, TheTrimmedWindowIsTheVideosLengthAndSound) {
    constexpr int kRate = 8000;
    const struct {
        const char* what;
        std::vector<std::string> options;
        fs::path mp3;  // under the run's data root
        double from, to;
    } cases[] = {
        {"track",
         {"--music", "Paper Hearts", "--trim", "11.25,23.25"},
         "00HomeData_Audio/music_hearts/music_hearts.mp3",
         11.25,
         23.25},
        {"the template's music",
         {"--trim", "1.25,3.75"},
         "00HomeData_Video/golden_wishes_package/golden_wishes.mp3",
         1.25,
         3.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path run = dir_->path() / (std::string("trim ") + std::to_string(&c - cases));
        const fs::path video = made(run, c.options);
        ASSERT_FALSE(video.empty());
        const std::vector<float> music = mediatest::decodeWithFfmpeg(run / "data" / c.mp3, kRate, 1);
        const std::vector<float> sound = mediatest::decodeWithFfmpeg(video, kRate, 1);
        EXPECT_NEAR(static_cast<double>(sound.size()) / kRate, c.to - c.from, 1.0 / 30);
        ASSERT_GT(mediatest::rms(sound, 0, sound.size()), 0.01) << "the sound is silent";
        // The sound is the track from the window's start on, in step within a frame.
        const auto first = static_cast<std::size_t>(c.from * kRate);
        ASSERT_GT(music.size(), first + sound.size() - kRate / 10);
        const std::vector<float> window(music.begin() + static_cast<long>(first), music.end());
        const std::size_t span = std::min<std::size_t>(sound.size(), 2 * kRate);
        EXPECT_LE(std::abs(bestLag(window, sound, kRate / 10, span)), kRate / 30);
        // and close to it sample for sample (not merely in rhythm with it).
        double residual = 0, energy = 0;
        for (std::size_t i = 0; i < span; ++i) {
            residual += (sound[i] - window[i]) * (sound[i] - window[i]);
            energy += window[i] * window[i];
        }
        EXPECT_LT(residual, 0.1 * energy) << "the sound differs from the window of the track";
    }
}

// The music library comes after the template catalogs: a make that reaches the music sheet while
// the track catalog is still on its way waits for it rather than finding no tracks.
TEST_F(MakeCommandTest, MusicWaitsForTheLibrary) {
    const fs::path run = dir_->path() / "music late";
    server_->setHold(tools::ContentServer::HoldFault{"/uploads/json/musiccontents.json"});
    auto making = std::async(std::launch::async, [&] { return made(run, {"--music", "cake time"}); });
    server_->waitUntilHeld(1);
    // Held until the make is past the template's install and into the editor.
    const fs::path installed = run / "data" / "00HomeData_Video" / "golden_wishes_package";
    while (!fs::exists(installed) && making.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {}
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server_->setHold(std::nullopt);
    server_->releaseAll();
    const fs::path video = making.get();
    ASSERT_FALSE(video.empty());
    const fs::path mp3 = run / "data" / "00HomeData_Audio" / "music_cake" / "music_cake.mp3";
    ASSERT_TRUE(fs::exists(mp3));
    constexpr int kRate = 8000;
    EXPECT_NEAR(static_cast<double>(mediatest::decodeWithFfmpeg(video, kRate, 1).size()) / kRate,
                static_cast<double>(mediatest::decodeWithFfmpeg(mp3, kRate, 1).size()) / kRate, 1.0 / 30);
}

TEST_F(MakeCommandTest, AFontChangesOnlyTheLyrics) {
    const fs::path video = made(dir_->path() / "font", {"--font", "dejavuserifbold"});
    ASSERT_FALSE(video.empty());
    const std::vector<std::string> before = plainFrames(), after = framesPerSecond(video);
    ASSERT_EQ(before.size(), after.size());
    double lyrics = 0, above = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        lyrics += meanDifference(before[i], after[i], 138, 158);
        above += meanDifference(before[i], after[i], 10, 125);
    }
    EXPECT_GT(lyrics, 0.2 * static_cast<double>(before.size())) << "the lyrics look the same";
    EXPECT_GT(lyrics, 4 * above) << "more than the lyrics changed: " << above;
}

// The lyrics theme draws more than the lyrics (its own glow), so it goes with the magic theme here.
TEST_F(MakeCommandTest, AMagicAndALyricsThemeChangeTheLookAndKeepThePhoto) {
    const fs::path video =
        made(dir_->path() / "themes", {"--magic-theme", "magic_mint_garden", "--lyrics-theme", "Lyrics_Neon_Glow"});
    ASSERT_FALSE(video.empty());
    const std::vector<std::string> before = plainFrames(), after = framesPerSecond(video);
    ASSERT_EQ(before.size(), after.size());
    double most = 0;
    for (const std::string& frame : after) most = std::max(most, shareOf(frame, kTeal, 24));
    EXPECT_GT(most, 0.05) << "the photo is not seen in the frames";
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_GT(meanDifference(before[i], after[i], 10, 110), 8) << "frame " << i << " kept its look";
}

// Every theme the pickers list is reached, whatever its category, each by one tap that fetches it
// and applies it; the buttons of a strip that lie off screen are scrolled to (the first and the
// last filter, the first transition). With the make above these are all the sample themes.
TEST_F(MakeCommandTest, EveryListedThemeTransitionAndFilterIsReached) {
    struct Case {
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {{"--magic-theme", "magic_rose_confetti", "--lyrics-theme", "lyrics_candy_pop", "--transition", "Slides",
          "--filter", "None"}},
        {{"--magic-theme", "magic_aurora_night", "--lyrics-theme", "lyrics_moonlight", "--filter", "Shake"}},
        {{"--magic-theme", "magic_ruby_wishes", "--lyrics-theme", "lyrics_golden_script"}},
    };
    const std::vector<std::string> before = plainFrames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1] + " " + c.options[3]);
        const fs::path video = made(dir_->path() / c.options[1], c.options);
        if (video.empty()) continue;
        const std::vector<std::string> after = framesPerSecond(video);
        ASSERT_EQ(before.size(), after.size());
        double most = 0, changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            most = std::max(most, shareOf(after[i], kTeal, 24));
            changed += meanDifference(before[i], after[i], 10, 110);
        }
        EXPECT_GT(most, 0.05) << "the photo is not seen in the frames";
        EXPECT_GT(changed / static_cast<double>(after.size()), 4) << "the themes did not change the look";
    }
}

// Each error is one line with exit status 1 and leaves no video.
TEST_F(MakeCommandTest, TemplateServerAndPhotoErrors) {
    expectErrors({
        {"unknown",
         {"--template", "Goldn Wishes"},
         true,
         "no template \"Goldn Wishes\"; near names: \"Golden Wishes\""},
        {"ambiguous",
         {"--template", "GOLDEN WISHES"},
         true,
         "is ambiguous: \"Golden Wishes (golden_wishes_package)\", \"Golden wishes (golden_two_package)\""},
        {"bad photo",
         {"--template", "Golden Wishes", "--photo", (dir_->path() / "not_a_photo.png").string()},
         true,
         "cannot read the photo"},
        {"missing photo",
         {"--template", "Golden Wishes", "--photo", (dir_->path() / "none.png").string()},
         true,
         "cannot read the photo"},
        // Opening a FIFO would wait for a writer for ever.
        {"photo is a FIFO",
         {"--template", "Golden Wishes", "--photo", (dir_->path() / "photo.fifo").string()},
         true,
         "is not a regular file"},
        {"photo is a folder",
         {"--template", "Golden Wishes", "--photo", dir_->path().string()},
         true,
         "is not a regular file"},
        {"unreachable", {"--template", "Golden Wishes"}, false, "cannot be reached"},
    });
}

TEST_F(MakeCommandTest, AnUnknownOptionValueListsTheNamesThereAre) {
    expectErrors({
        {"unknown magic theme",
         {"--template", "Golden Wishes", "--magic-theme", "Stars"},
         true,
         "no magic theme \"Stars\"; available: \"magic_rose_confetti\", \"magic_mint_garden\", "
         "\"magic_aurora_night\", \"magic_ruby_wishes\""},
        {"unknown lyrics theme",
         {"--template", "Golden Wishes", "--lyrics-theme", "Stars"},
         true,
         "no lyrics theme \"Stars\"; available: \"lyrics_neon_glow\", \"lyrics_candy_pop\", \"lyrics_moonlight\", "
         "\"lyrics_golden_script\""},
        {"unknown font",
         {"--template", "Golden Wishes", "--font", "Serif"},
         true,
         "no font \"Serif\"; available: \"DejaVuSerif\", \"DejaVuSansMono\", \"DejaVuSerifBold\""},
        {"unknown filter",
         {"--template", "Golden Wishes", "--filter", "Sparkle"},
         true,
         "no filter \"Sparkle\"; available: \"None\", \"Grey\", \"Sepia\""},
        {"unknown track",
         {"--template", "Golden Wishes", "--music", "Cake"},
         true,
         "no music track \"Cake\"; available: \"[New] Balloon Ride\", \"Cake Time\""},
        {"trim not a window", {"--template", "Golden Wishes", "--trim", "20,5"}, true, "end after it starts"},
        {"trim past the music's end",
         {"--template", "Golden Wishes", "--trim", "2,9"},
         true,
         "--trim 2,9: the music lasts only 4.25 s"},
    });
}

// A failure the app shows ends the make with that failure's text on its last line, as soon as it
// shows: the recording that cannot start, a template zip or a track zip that is no zip (a page
// answered with 200). None leaves a video.
TEST_F(MakeCommandTest, AFailureTheAppShowsEndsTheMakeWithItsText) {
    struct Case {
        const char* what;
        std::vector<tools::ContentServer::StatusFault> faults;
        std::vector<std::string> options;
        const char* says;
    };
    const std::vector<Case> cases{
        {"pictures folder is a file",
         {},
         {},
         "the app showed \"Your video could not be saved. Please Try Again...\" after the tap on SaveButton"},
        {"template zip is a page",
         {{"music_contents/golden_wishes_package\\.zip$", 200}},
         {},
         "the app showed \"Something Went Wrong. Please Try Again...\" while waiting for the template's install"},
        {"track zip is a page",
         {{"music_cake\\.zip$", 200}},
         {"--music", "Cake Time"},
         "the app showed \"Something Went Wrong. Please Try Again...\" while waiting for the track's install"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path run = dir_->path() / (std::string("shown ") + c.what);
        if (c.faults.empty()) tooltest::writeFile(run / "pictures", "a file where the folder should be");
        server_->setStatusFor(c.faults);
        std::vector<std::string> args = plainArgs();
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tooltest::ToolRun made = make(run, args);
        server_->setStatusFor({});
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(lastLine(made.err), std::string("glimmora make: ") + c.says) << made.err;
        EXPECT_EQ(made.out, "");
        if (fs::is_directory(run / "pictures")) EXPECT_TRUE(filesIn(output(run)).empty());
    }
}

// With every answer late, and several makes at once on a loaded machine, each make still taps
// only what is shown and laid out, and makes its video with the photo in it.
TEST_F(MakeCommandTest, ASlowServerAndParallelMakesEachMakeTheirVideo) {
    tools::ContentServer::Options slow{dir_->path() / "site", "127.0.0.1", 0};
    slow.faults.delayMs = 20;
    tools::ContentServer server(slow);
    server.start();
    constexpr int kMakes = 3;
    std::vector<tooltest::ToolRun> runs(kMakes);
    std::vector<std::thread> makes;
    for (int i = 0; i < kMakes; ++i)
        makes.emplace_back(
            [&, i] { runs[i] = make(dir_->path() / ("slow " + std::to_string(i)), plainArgs(), server.baseUrl()); });
    for (std::thread& t : makes) t.join();
    for (const tooltest::ToolRun& made : runs) {
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<std::string> frames = framesPerSecond(lastLine(made.out));
        ASSERT_FALSE(frames.empty());
        double most = 0;
        for (const std::string& frame : frames) most = std::max(most, shareOf(frame, kTeal, 30));
        EXPECT_GT(most, 0.05) << "the photo is not seen in the video";
    }
}

// A download that stops moving ends the make with what stalled, once it has not moved for the wait
// (the client's low-speed limit off, so that nothing else ends it). The template zip's answer is
// held before its first byte.
TEST_F(MakeCommandTest, AStalledDownloadEndsTheMakeWithWhatStalled) {
    const fs::path run = dir_->path() / "stalled";
    tooltest::writeFile(run / "glimmora" / "settings.toml", "low_speed_limit = \"0\"\n");
    tools::ContentServer held({dir_->path() / "site", "127.0.0.1", 0});
    held.setHold(tools::ContentServer::HoldFault{"music_contents/golden_wishes_package\\.zip$"});
    held.start();
    const tooltest::ToolRun made = make(run, plainArgs(), held.baseUrl());
    held.stop();
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(lastLine(made.err).rfind("glimmora make: gave up waiting for the template's install: the download of " +
                                           held.baseUrl() + "uploads/music/music_contents/golden_wishes_package.zip " +
                                           "stalled at 0 bytes for 30 s",
                                       0),
              0u)
        << made.err;
}

}  // namespace
