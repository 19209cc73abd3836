// The videos `glimmora make` makes of the sample site, judged from outside: the real binary as a
// process against the content server on 127.0.0.1 serving the packed sample site, and each MP4
// judged only by its decoded frames and sound (tests/outside/VideoMeasures.h, ffmpeg and
// ffprobe). The measures are first checked on videos made by ffmpeg whose answer is known.
//
// The sample site is packed once for all of them (see packedSite) and each test shares a make
// between the checks it can.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "outside/VideoMeasures.h"
#include "tools/ContentServer.h"
#include "tools/PackStamps.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace vm = videomeasure;
using nlohmann::json;

const fs::path kSamples = fs::path(GLIMMORA_TEST_FIXTURES) / ".." / ".." / "samples";

// One template made from each of the sample template sources, by its catalog name.
const std::vector<std::string> kTemplates = {"Birthday Balloons",     "Golden Wishes",     "[New] Confetti Party",
                                             "Starry Night Birthday", "[Hot] Dance Floor", "Flower Garden"};

class SampleVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new tooltest::ScratchDir(); }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        server_ = nullptr;
        dir_ = nullptr;
        runs().clear();
    }
    static fs::path scratch() { return dir_->path(); }

    // The sample site, packed and served on first use.
    static std::string url() {
        if (!server_) {
            server_ = new tools::ContentServer({packedSite(), "127.0.0.1", 0});
            server_->start();
        }
        return server_->baseUrl();
    }
    // Packing takes a while and every test runs in a process of its own, so the packed site is
    // kept in the build tree under a key of what it is made from (the samples and this binary,
    // whose packer makes it) and packed again only when that changes. A lock keeps parallel
    // tests from packing it twice; a packing lands under its final name only when complete.
    static fs::path packedSite() {
        std::string made;
        for (const char* folder : {"content", "templates", "themes"}) {
            std::vector<fs::path> files;
            for (const auto& e : fs::recursive_directory_iterator(kSamples / folder))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) made += f.string() + "\n" + tooltest::readFile(f) + "\n";
        }
        const fs::path self = fs::read_symlink("/proc/self/exe");
        made += std::to_string(fs::file_size(self)) + " " +
                std::to_string(fs::last_write_time(self).time_since_epoch().count());
        const std::string name = "sample-site-" + tools::PackStamps::digestOf(made).substr(0, 16);
        const fs::path cache = fs::path(GLIMMORA_APP_BINARY).parent_path() / "test-cache", site = cache / name;
        fs::create_directories(cache);
        const int lock = ::open((cache / "sample-site.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + cache.string());
        struct Unlock {
            int fd;
            ~Unlock() { ::close(fd); }
        } unlock{lock};
        if (fs::exists(site)) return site;
        for (const auto& e : fs::directory_iterator(cache))
            if (e.path().filename().string().rfind("sample-site-", 0) == 0) fs::remove_all(e.path());
        // The templates, themes and music as they are; only the previews, which no make plays,
        // are made tiny.
        json source = json::parse(tooltest::readFile(kSamples / "content" / "site.json"));
        source["template_sources"] = fs::absolute(kSamples / "templates").lexically_normal().string();
        source["theme_sources"] = fs::absolute(kSamples / "themes").lexically_normal().string();
        source["preview"] = {{"seconds", 0.2}, {"size", {32, 64}}};
        const fs::path sources = scratch() / "sources", partial = cache / (name + ".part");
        fs::create_directories(sources);
        tooltest::writeFile(sources / "site.json", source.dump(2));
        fs::copy_file(kSamples / "content" / "music.json", sources / "music.json");
        tools::SampleSitePacker::pack(sources / "site.json", partial);
        fs::rename(partial, site);
        return site;
    }

    // The photos: a black disc on white (its roundness is the photo's proportions; small enough
    // to stay whole in the template's window when a transition shows the photo over the whole
    // stage) and four quadrants of pure red, green, blue and white.
    static fs::path discPhoto() {
        const fs::path file = scratch() / "disc.png";
        if (!fs::exists(file))
            vm::run(
                "ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=white:s=600x800 -vf "
                "\"format=gray,geq=lum='if(lt(hypot(X-300,Y-400),100),0,255)'\" -frames:v 1 " +
                vm::quoted(file));
        return file;
    }
    static fs::path coloursPhoto() {
        const fs::path file = scratch() / "colours.png";
        if (!fs::exists(file)) makeQuadrants(file, 600, 800, "", "-frames:v 1");
        return file;
    }
    // Red top left, green top right, blue bottom left, white bottom right.
    static void makeQuadrants(const fs::path& file, int w, int h, const std::string& moreFilters,
                              const std::string& output) {
        const std::string left = "lt(X," + std::to_string(w / 2) + ")", top = "lt(Y," + std::to_string(h / 2) + ")";
        vm::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=black:s=" + std::to_string(w) + "x" +
                std::to_string(h) + " -vf \"format=gbrp,geq=r='255*(" + left + "*" + top + "+(1-" + left + ")*(1-" +
                top + "))':g='255*(1-" + left + ")':b='255*(1-" + top + ")'" + moreFilters + "\" " + output + " " +
                vm::quoted(file));
    }

    struct Made {
        tooltest::ToolRun run;
        fs::path video;  // empty when the make failed
        fs::path data;   // its data root
        bool ok() const { return !video.empty(); }
    };
    static std::map<std::string, Made>& runs() {
        static std::map<std::string, Made> made;
        return made;
    }
    // One make per set of arguments for the whole test, on fresh folders: the template with the
    // disc, the colours and the disc again, the name "Anna" and the options.
    static const Made& make(const std::string& templateName, const std::vector<std::string>& options = {}) {
        std::string key = templateName;
        for (const std::string& o : options) key += " " + o;
        if (auto found = runs().find(key); found != runs().end()) return found->second;
        const fs::path run = scratch() / ("make " + std::to_string(runs().size()));
        std::vector<std::string> argv{GLIMMORA_APP_BINARY,
                                      "make",
                                      "--server",
                                      url(),
                                      "--data-root",
                                      (run / "data").string(),
                                      "--pictures-dir",
                                      (run / "pictures").string(),
                                      "--progress",
                                      "lines",
                                      "--template",
                                      templateName,
                                      "--name",
                                      "Anna"};
        // Options that bring photos of their own replace the test photos.
        if (std::find(options.begin(), options.end(), "--photo") == options.end())
            for (const fs::path& photo : {discPhoto(), coloursPhoto(), discPhoto()})
                argv.insert(argv.end(), {"--photo", photo.string()});
        argv.insert(argv.end(), options.begin(), options.end());
        Made made;
        try {
            // Progress lines keep the child's output going, so a slow make is not taken for a hung one.
            made.run = tooltest::runTool(argv, "", {{"XDG_CONFIG_HOME", run.string()}});
        } catch (const std::exception& e) {
            made.run.err = e.what();
        }
        made.data = run / "data";
        std::string out = made.run.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        const std::string last = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
        if (made.run.status == 0 && fs::exists(last)) made.video = last;
        return runs().emplace(key, made).first->second;
    }
    // The make, with a failure stated in the make's own last lines.
    static const Made& made(const std::string& templateName, const std::vector<std::string>& options = {}) {
        const Made& m = make(templateName, options);
        std::string args = "\"" + templateName + "\"", err = m.run.err;
        for (const std::string& o : options) args += " " + o;
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < err.size();) {
            const std::size_t end = std::min(err.find('\n', at), err.size());
            if (end > at) lines.push_back(err.substr(at, end - at));
            at = end + 1;
        }
        std::string last;
        for (std::size_t i = lines.size() > 2 ? lines.size() - 2 : 0; i < lines.size(); ++i)
            last += (last.empty() ? "" : " / ") + lines[i];
        EXPECT_TRUE(m.ok()) << "glimmora make --template " << args << " failed (status " << m.run.status
                            << "): " << last;
        return m;
    }

    // The template's own music as installed in the make's data root.
    static fs::path templateMusic(const Made& m) {
        for (const auto& e : fs::recursive_directory_iterator(m.data / "00HomeData_Video"))
            if (e.path().extension() == ".mp3") return e.path();
        return {};
    }
    static double seconds(const std::vector<float>& sound, int rate) {
        return static_cast<double>(sound.size()) / rate;
    }

    // The largest whole disc of the video's frames, twice a second at half size.
    static vm::Disc discOf(const fs::path& video) {
        return vm::largestDisc(vm::decodeFrames(video, 360, 640, "gray", 2));
    }
    static void expectRound(const fs::path& video, const std::string& what) {
        const vm::Disc disc = discOf(video);
        ASSERT_TRUE(disc.found()) << what << ": no whole disc in any frame";
        EXPECT_NEAR(disc.widthOverHeight, 1.0, 0.03)
            << what << ": the disc's width / height is " << disc.widthOverHeight << " at " << disc.seconds
            << " s, wanted 1 within 3 %";
    }

    // Frames once a second, small, to compare two makes.
    static vm::Frames comparable(const fs::path& video) { return vm::decodeFrames(video, 180, 320, "rgb24", 1); }

    static void expectEachChangesTheFrames(const std::vector<std::vector<std::string>>& picks);

    static tooltest::ScratchDir* dir_;
    static tools::ContentServer* server_;
};
tooltest::ScratchDir* SampleVideoTest::dir_ = nullptr;
tools::ContentServer* SampleVideoTest::server_ = nullptr;

// Known videos made by ffmpeg: a kick drum every half second under a high clap half-way between,
// with a square that pulses on the kicks, one that pulses on the claps and one that stands still;
// a disc and a disc squeezed to 0.9; pure colours tagged as encoded and left untagged.
TEST_F(SampleVideoTest, TheMeasuresGiveTheKnownAnswersOnVideosMadeByFfmpeg) {
    const std::string sound =
        "aevalsrc='0.7*sin(2*PI*55*t)*exp(-mod(t,0.5)*14)+0.5*sin(2*PI*1760*t)*exp(-mod(t+0.25,"
        "0.5)*30)':s=44100:d=8";
    auto squareVideo = [&](const std::string& name, const std::string& size) {
        const fs::path file = scratch() / (name + ".mp4");
        vm::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i \"" + sound +
                "\" -f lavfi -i \"color=c=white:s=180x320:r=30:d=8,format=gray,geq=lum='if(lt(abs(X-90),(" + size +
                "))*lt(abs(Y-160),(" + size + ")),0,255)'\" -map 1:v -map 0:a -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                vm::quoted(file));
        return file;
    };
    struct BeatCase {
        const char* what;
        std::string size;  // half the square's side over time T
        double low, high;  // the r wanted
    };
    for (const BeatCase& c : std::vector<BeatCase>{{"on the kicks", "20+40*exp(-mod(T,0.5)*8)", 0.8, 1.0},
                                                   {"on the claps", "20+40*exp(-mod(T+0.25,0.5)*8)", -1.0, 0.3},
                                                   {"still", "40", -0.1, 0.1}}) {
        const vm::BeatFollowing beat = vm::beatFollowing(squareVideo(std::string("square ") + c.what, c.size));
        EXPECT_GE(beat.frames, 230u) << c.what;
        EXPECT_GE(beat.r, c.low) << c.what;
        EXPECT_LE(beat.r, c.high) << c.what;
    }

    // A disc 480 pixels across (of 720 x 1280) and one squeezed across to 0.9 of its height, each
    // growing to its size over the first second and then still.
    for (double squeeze : {1.0, 0.9}) {
        const fs::path file = scratch() / ("disc " + std::to_string(squeeze) + ".mp4");
        vm::run(
            "ffmpeg -nostdin -y -loglevel error -f lavfi -i \"color=c=0xf0e0d0:s=720x1280:r=10:d=2,format=gray,"
            "geq=lum='if(lt(hypot((X-360)/" +
            std::to_string(squeeze) + ",Y-600),240*min(1,T)),20,235)'\" -c:v libx264 -pix_fmt yuv420p " +
            vm::quoted(file));
        const vm::Disc disc = discOf(file);
        ASSERT_TRUE(disc.found()) << squeeze;
        EXPECT_NEAR(disc.widthOverHeight, squeeze, 0.01) << squeeze;
    }

    // Pure colours encoded as BT.601 limited range: tagged so they decode within 12 levels; untagged
    // a viewer takes them for BT.709 and green comes out darker.
    for (bool tagged : {true, false}) {
        const fs::path file = scratch() / (tagged ? "tagged.mp4" : "untagged.mp4");
        makeQuadrants(file, 360, 640, ",scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
                      std::string("-t 1 -c:v libx264 ") +
                          (tagged ? "-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m "
                                    "-color_range tv"
                                  : ""));
        const vm::Frames frames =
            vm::decodeFrames(file, 180, 320, "rgb24", 2, vm::viewerDecoding(vm::streamOf(vm::probe(file), "video")));
        ASSERT_GT(frames.count(), 0u);
        const vm::ColourSeen green = vm::pureColourIn(frames, {0, 255, 0});
        EXPECT_GT(green.share, 0.2) << tagged;
        if (tagged) {
            for (vm::Rgb c : {vm::Rgb{255, 0, 0}, vm::Rgb{0, 255, 0}, vm::Rgb{0, 0, 255}, vm::Rgb{255, 255, 255}})
                EXPECT_LE(vm::pureColourIn(frames, c).worstLevels(), 12) << vm::toString(c);
        } else {
            EXPECT_GT(green.worstLevels(), 12) << vm::toString(green.median);
        }
    }
}

// Every sample template (one of each source): its motion follows the kicks of its music, and the
// video lasts as long as the music.
class SampleTemplateVideoTest : public SampleVideoTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SampleTemplateVideoTest, MovesWithItsKicksAndLastsAsLongAsItsMusic) {
    constexpr int kRate = 8000;
    const std::string& name = GetParam();
    // A plain make with one photo as people take them: the test photos' hard black and white
    // cuts between slots would be motion of their own, off the beat.
    const Made& m =
        made(name, {"--photo", (fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/photos/garden.png").string()});
    ASSERT_TRUE(m.ok());
    const vm::BeatFollowing beat = vm::beatFollowing(m.video);
    EXPECT_GE(beat.r, 0.5) << name << ": motion against the kicks r = " << beat.r << " (motion " << beat.lagFrames
                           << " frame(s) after the sound, " << beat.frames << " frames), wanted at least 0.5";

    const fs::path mp3 = templateMusic(m);
    ASSERT_FALSE(mp3.empty()) << "no music installed";
    const double music = seconds(vm::decodeSound(mp3, kRate), kRate);
    const json probed = vm::probe(m.video);
    EXPECT_NEAR(std::stod(probed["format"].value("duration", "0")), music, 1.0 / 30)
        << name << ": the video's length against its music's";
    // The sound may run on by its last AAC packet (1,024 samples), which the file does not cut.
    const json sound = vm::streamOf(probed, "audio"), picture = vm::streamOf(probed, "video");
    const double packet = 1024.0 / std::stod(sound.value("sample_rate", "44100"));
    EXPECT_NEAR(seconds(vm::decodeSound(m.video, kRate), kRate), music, 1.0 / 30 + packet)
        << name << ": the video's sound's length against its music's";
    EXPECT_NEAR(std::stod(picture.value("nb_frames", "0")) / vm::frameRateOf(picture), music, 1.0 / 30 + 1e-9)
        << name << ": the frames' length against the music's";
}

std::string testNameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string out;
    for (char c : info.param)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}
INSTANTIATE_TEST_SUITE_P(SampleTemplates, SampleTemplateVideoTest, ::testing::ValuesIn(kTemplates), testNameOf);

// The plain video says how its colours are coded, and pure colours come out as they went in when
// it is decoded as a viewer does. Its disc is round.
TEST_F(SampleVideoTest, TheVideoIsColourTaggedShowsPureColoursAndKeepsTheDiscRound) {
    const Made& m = made("Golden Wishes");
    ASSERT_TRUE(m.ok());
    const json probed = vm::probe(m.video);
    const json picture = vm::streamOf(probed, "video");
    for (const char* tag : {"color_space", "color_range", "color_primaries", "color_transfer"})
        EXPECT_TRUE(picture.contains(tag) && picture[tag] != "unknown")
            << "no " << tag << " tag: " << picture.value(tag, std::string("(absent)"));
    EXPECT_TRUE(probed["format"].contains("tags") && probed["format"]["tags"].contains("creation_time"))
        << "no creation_time";

    const vm::Frames frames = vm::decodeFrames(m.video, 360, 640, "rgb24", 2, vm::viewerDecoding(picture));
    for (vm::Rgb c : {vm::Rgb{255, 0, 0}, vm::Rgb{0, 255, 0}, vm::Rgb{0, 0, 255}, vm::Rgb{255, 255, 255}}) {
        const vm::ColourSeen seen = vm::pureColourIn(frames, c);
        EXPECT_GT(seen.share, 0.01) << vm::toString(c) << " is not seen in the frames";
        EXPECT_LE(seen.worstLevels(), 12) << vm::toString(c) << " decodes as " << vm::toString(seen.median) << " ("
                                          << vm::viewerDecoding(picture) << "), wanted within 12 levels";
    }
    expectRound(m.video, "no transition or filter chosen");
}

// Under each transition the editor offers, the photo keeps its proportions.
TEST_F(SampleVideoTest, ADiscStaysRoundUnderEveryTransition) {
    for (const char* transition : {"Slides", "Circle", "Wipe", "Slide", "Zoom"}) {
        SCOPED_TRACE(transition);
        const Made& m = made("Golden Wishes", {"--transition", transition});
        if (m.ok()) expectRound(m.video, std::string("transition ") + transition);
    }
}

// Under each filter the editor offers, too (in two tests, each within the test time limit).
// "Negative" shows a light disc on dark: the measure takes either.
TEST_F(SampleVideoTest, ADiscStaysRoundUnderEveryColourFilter) {
    for (const char* filter : {"None", "Grey", "Sepia", "Negative"}) {
        SCOPED_TRACE(filter);
        const Made& m = made("Golden Wishes", {"--filter", filter});
        if (m.ok()) expectRound(m.video, std::string("filter ") + filter);
    }
}

TEST_F(SampleVideoTest, ADiscStaysRoundUnderEveryEffectFilter) {
    for (const char* filter : {"Pixel", "Blur", "Pulse", "Shake"}) {
        SCOPED_TRACE(filter);
        const Made& m = made("Golden Wishes", {"--filter", filter});
        if (m.ok()) expectRound(m.video, std::string("filter ") + filter);
    }
}

// A trimmed window of the template's music: the video lasts as long as the window and its sound is
// the window's, in step within a frame.
TEST_F(SampleVideoTest, TheTrimGivesTheWindowsLengthAndSound) {
    constexpr int kRate = 8000;
    constexpr double kFrom = 6, kTo = 18;
    const Made& m = made("Golden Wishes", {"--trim", "6,18"});
    ASSERT_TRUE(m.ok());
    const std::vector<float> music = vm::decodeSound(templateMusic(m), kRate), track = vm::decodeSound(m.video, kRate);
    EXPECT_NEAR(seconds(track, kRate), kTo - kFrom, 1.0 / 30) << "the sound's length against the window's";
    EXPECT_NEAR(std::stod(vm::probe(m.video)["format"].value("duration", "0")), kTo - kFrom, 1.0 / 30)
        << "the video's length against the window's";
    const std::vector<float> window(music.begin() + static_cast<long>(kFrom * kRate), music.end());
    const vm::SoundMatch match = vm::bestMatch(window, track, kRate / 4, 4 * kRate);
    EXPECT_GT(match.correlation, 0.8) << "the sound is not the window's (best correlation " << match.correlation
                                      << " at " << match.lag << " samples)";
    EXPECT_LE(std::abs(match.lag), kRate / 30) << "the sound is " << match.lag << " samples off the window";
}

// Each theme and font the site offers changes the frames of the same make.
void SampleVideoTest::expectEachChangesTheFrames(const std::vector<std::vector<std::string>>& picks) {
    const Made& plain = made("Golden Wishes");
    ASSERT_TRUE(plain.ok());
    const vm::Frames before = comparable(plain.video);
    for (const auto& pick : picks) {
        const std::string what = pick[0] + " " + pick[1];
        SCOPED_TRACE(what);
        const Made& m = made("Golden Wishes", pick);
        if (!m.ok()) continue;
        const double changed = vm::changedShare(before, comparable(m.video), 24);
        EXPECT_GT(changed, 0.002) << what << ": " << 100 * changed
                                  << " % of the frames' samples changed by more than 24 levels, wanted 0.2 %";
    }
}

TEST_F(SampleVideoTest, EachMagicThemeChangesTheFrames) {
    expectEachChangesTheFrames({{"--magic-theme", "magic_rose_confetti"},
                                {"--magic-theme", "magic_mint_garden"},
                                {"--magic-theme", "magic_aurora_night"},
                                {"--magic-theme", "magic_ruby_wishes"}});
}

TEST_F(SampleVideoTest, EachLyricsThemeChangesTheFrames) {
    expectEachChangesTheFrames({{"--lyrics-theme", "lyrics_neon_glow"},
                                {"--lyrics-theme", "lyrics_candy_pop"},
                                {"--lyrics-theme", "lyrics_moonlight"},
                                {"--lyrics-theme", "lyrics_golden_script"}});
}

TEST_F(SampleVideoTest, EachFontChangesTheFrames) {
    expectEachChangesTheFrames(
        {{"--font", "DejaVuSerif"}, {"--font", "DejaVuSansMono"}, {"--font", "DejaVuSerifBold"}});
}

}  // namespace
