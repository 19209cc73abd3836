// The beat in the made video: `glimmora make` as a process against the content server on
// 127.0.0.1, with a template whose music has a kick on every beat, judged on the MP4 alone. The
// measures are this file's own, on what ffmpeg decodes, each against the rise of the sound's low
// band into a frame (the positive part of the change of the 20-150 Hz RMS from one frame's span
// of samples to the next): the on-screen motion of a frame (the share of its pixels whose grey
// changed from the frame before by more than the editor's light beat tint can change it) and the
// tint (the growth of a region's mean colour's distance from its resting colour). Their correlation is high when the
// picture moves or takes a tint in the frames where the kicks come in, and about 0 for one that changes on its own
// time.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/MediaTestSupport.h"
#include "tools/ContentServer.h"
#include "tools/SampleMusicPacker.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 180, kHeight = 320;  // the frames shrunk to a quarter of 720 × 1280
constexpr int kFps = 30, kRate = 44100;
// A grey step that only a move of the picture's detail makes: the beat tint lies over the picture
// at under a quarter of full strength, so it changes no pixel by this much.
constexpr int kMovedStep = 64;

// A part of the frame, in pixels of the shrunk frames.
struct Region {
    int x0, y0, x1, y1;
};
constexpr Region kWhole{0, 0, kWidth, kHeight};
// Inside the photo slot (520 × 720, 40 above the centre), clear of the frame's edges.
constexpr Region kPhoto{40, 80, 140, 220};
// The foot of the dance floor template, where the lowest bands' spectrum bars stand.
constexpr Region kLowBars{18, 295, 40, 319};
// The dance floor template's plain left edge, beside the photo's frame.
constexpr Region kLeftEdge{0, 100, 12, 200};

using GreyFrame = std::vector<unsigned char>;

std::vector<GreyFrame> greyFrames(const fs::path& video) {
    const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -i " + mediatest::quoted(video) +
                                           " -vf scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                                           " -f rawvideo -pix_fmt gray -");
    std::vector<GreyFrame> frames;
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight;
    for (std::size_t at = 0; at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + at, raw.begin() + at + size);
    return frames;
}

// The RMS of the sound's 20-150 Hz band over each video frame's span of samples.
std::vector<double> lowBandLoudness(const fs::path& video) {
    const std::string raw =
        mediatest::run("ffmpeg -nostdin -loglevel error -i " + mediatest::quoted(video) +
                       " -af highpass=f=20,lowpass=f=150 -ac 1 -ar " + std::to_string(kRate) + " -f f32le -");
    std::vector<float> pcm(raw.size() / sizeof(float));
    std::memcpy(pcm.data(), raw.data(), pcm.size() * sizeof(float));
    constexpr std::size_t span = kRate / kFps;
    std::vector<double> rms;
    for (std::size_t at = 0; at + span <= pcm.size(); at += span) {
        double sum = 0;
        for (std::size_t i = at; i < at + span; ++i) sum += double(pcm[i]) * pcm[i];
        rms.push_back(std::sqrt(sum / span));
    }
    return rms;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The mean colour (red, green, blue) of a region in each frame of a video.
using MeanColour = std::array<double, 3>;
std::vector<MeanColour> meanColours(const fs::path& video, Region r) {
    const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -i " + mediatest::quoted(video) +
                                           " -vf scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                                           " -f rawvideo -pix_fmt rgb24 -");
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 3;
    std::vector<MeanColour> means;
    for (std::size_t at = 0; at + size <= raw.size(); at += size) {
        MeanColour sum{};
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (std::size_t c = 0; c < 3; ++c)
                    sum[c] += static_cast<unsigned char>(
                        raw[at + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3 + c]);
        for (double& v : sum) v /= (r.x1 - r.x0) * (r.y1 - r.y0);
        means.push_back(sum);
    }
    return means;
}

// One made video, decoded once.
struct Decoded {
    fs::path video;
    std::vector<GreyFrame> frames;
    std::vector<double> loudness;

    // Frame i's motion against the rise of the low band into frame i, for i from 1.
    // With `heldFrames` above 1 the rise into frame i is the largest rise into frames i-h+1 to i,
    // for a reaction that lasts that many frames after its kick.
    double motionFollowsKicks(Region r, std::size_t heldFrames = 1) const {
        const std::size_t n = std::min(frames.size(), loudness.size());
        std::vector<double> motion, rise;
        for (std::size_t i = 1; i < n; ++i) {
            int moved = 0;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
                    moved += std::abs(int(frames[i][at]) - int(frames[i - 1][at])) > kMovedStep;
                }
            motion.push_back(double(moved) / ((r.x1 - r.x0) * (r.y1 - r.y0)));
            double held = 0;
            for (std::size_t j = i; j >= 1 && j + heldFrames > i; --j)
                held = std::max(held, loudness[j] - loudness[j - 1]);
            rise.push_back(held);
        }
        return pearson(motion, rise);
    }

    // How far region r's mean colour moves away from its resting colour (each channel's median
    // over the video) into frame i, the sum over red, green and blue of the growth of the
    // distance, against the rise of the low band into frame i, for i from 1. A tint that flashes
    // in on a kick and fades out between kicks scores high.
    double tintFollowsKicks(Region r) const {
        const std::vector<MeanColour> means = meanColours(video, r);
        const std::size_t n = std::min(means.size(), loudness.size());
        if (n < 2) return 0;
        MeanColour rest{};
        for (std::size_t c = 0; c < 3; ++c) {
            std::vector<double> channel;
            for (const MeanColour& m : means) channel.push_back(m[c]);
            std::nth_element(channel.begin(), channel.begin() + channel.size() / 2, channel.end());
            rest[c] = channel[channel.size() / 2];
        }
        std::vector<double> away, rise;
        for (std::size_t i = 1; i < n; ++i) {
            double sum = 0;
            for (std::size_t c = 0; c < 3; ++c)
                sum += std::max(0.0, std::abs(means[i][c] - rest[c]) - std::abs(means[i - 1][c] - rest[c]));
            away.push_back(sum);
            rise.push_back(std::max(0.0, loudness[i] - loudness[i - 1]));
        }
        return pearson(away, rise);
    }

    // The widest swing of one of region r's mean colour channels over the video, of 255.
    double widestColourSwing(Region r) const {
        const std::vector<MeanColour> means = meanColours(video, r);
        double widest = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const auto [lo, hi] = std::minmax_element(
                means.begin(), means.end(), [c](const MeanColour& a, const MeanColour& b) { return a[c] < b[c]; });
            if (lo != means.end()) widest = std::max(widest, (*hi)[c] - (*lo)[c]);
        }
        return widest;
    }
};

class BeatVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tooltest::ScratchDir();
        tools::SampleSitePacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "beat_site.json", dir_->path() / "site");
        tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", dir_->path() / "site");
        // A photo with detail everywhere, so that any move of it shows inside the slot.
        mediatest::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=600x800 -frames:v 1 " +
                       mediatest::quoted(photo()));
        server_ = new tools::ContentServer({dir_->path() / "site", "127.0.0.1", 0});
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        server_ = nullptr;
        dir_ = nullptr;
    }
    static fs::path photo() { return dir_->path() / "detail.png"; }

    // The video of one make of a template with the photo and a name, made once for the suite.
    static const Decoded& made(const std::string& templateName, const std::vector<std::string>& options = {}) {
        static std::map<std::string, Decoded> videos;
        std::string key = templateName;
        for (const std::string& o : options) key += " " + o;
        if (videos.contains(key)) return videos[key];
        const fs::path run = dir_->path() / ("run " + std::to_string(videos.size()));
        // Progress lines keep the child's output going, so a slow (sanitized) make is not taken
        // for a hung one.
        std::vector<std::string> argv{GLIMMORA_APP_BINARY,
                                      "make",
                                      "--server",
                                      server_->baseUrl(),
                                      "--data-root",
                                      (run / "data").string(),
                                      "--pictures-dir",
                                      (run / "pictures").string(),
                                      "--progress",
                                      "lines",
                                      "--template",
                                      templateName,
                                      "--photo",
                                      photo().string(),
                                      "--name",
                                      "Anna"};
        argv.insert(argv.end(), options.begin(), options.end());
        const tooltest::ToolRun result = tooltest::runTool(argv, "", {{"XDG_CONFIG_HOME", run.string()}});
        Decoded& d = videos[key];
        EXPECT_EQ(result.status, 0) << result.err;
        if (result.status != 0) return d;
        std::string path = result.out;
        while (!path.empty() && path.back() == '\n') path.pop_back();
        path = path.substr(path.rfind('\n') == std::string::npos ? 0 : path.rfind('\n') + 1);
        d.video = path;
        d.frames = greyFrames(path);
        d.loudness = lowBandLoudness(path);
        EXPECT_GT(d.frames.size(), 300u) << "a video of the 11.6 s song";
        return d;
    }

    static tooltest::ScratchDir* dir_;
    static tools::ContentServer* server_;
};
tooltest::ScratchDir* BeatVideoTest::dir_ = nullptr;
tools::ContentServer* BeatVideoTest::server_ = nullptr;

// The title, the frame, the decorations and the particles pulse on the kicks: the picture's
// motion follows them; the photo itself stays still.
TEST_F(BeatVideoTest, TheTemplateMovesOnTheKicksOfItsMusic) {
    const Decoded& video = made("Golden Wishes");
    EXPECT_GE(video.motionFollowsKicks(kWhole), 0.5);
    EXPECT_LT(video.motionFollowsKicks(kPhoto), 0.3);
}

// The Pulse filter scales the photos on the kicks.
TEST_F(BeatVideoTest, ThePulseFilterMovesThePhotoOnTheKicks) {
    EXPECT_GE(made("Golden Wishes", {"--filter", "Pulse"}).motionFollowsKicks(kPhoto), 0.5);
}

// The editor's beat overlay lies over the template as a light tint: on the kicks the dance
// floor's plain edge and the photo take one of the template's beat colours, while the photo's
// detail stays where it is and its colours swing by under a quarter of the scale.
TEST_F(BeatVideoTest, TheBeatOverlayTintsThePictureOnTheKicks) {
    const Decoded& video = made("Dance Floor");
    EXPECT_GE(video.tintFollowsKicks(kLeftEdge), 0.5);
    EXPECT_GE(video.tintFollowsKicks(kPhoto), 0.5);
    EXPECT_LT(video.motionFollowsKicks(kPhoto), 0.3);
    const double swing = video.widestColourSwing(kPhoto);
    EXPECT_GT(swing, 16) << "a tint one sees";
    EXPECT_LT(swing, 64) << "a light one";
}

// The Shake filter throws the photos about on the kicks, for the tenth of a second (three frames)
// that its shake lasts, and lets them settle between.
TEST_F(BeatVideoTest, TheShakeFilterMovesThePhotoOnTheKicks) {
    EXPECT_GE(made("Golden Wishes", {"--filter", "Shake"}).motionFollowsKicks(kPhoto, 3), 0.5);
}

// The dance floor's spectrum bars rise with the music's lowest bands, and the template as a
// whole follows the kicks.
TEST_F(BeatVideoTest, TheSpectrumBarsMoveWithTheMusic) {
    const Decoded& video = made("Dance Floor");
    EXPECT_GE(video.motionFollowsKicks(kWhole), 0.5);
    EXPECT_GE(video.motionFollowsKicks(kLowBars), 0.4);
    EXPECT_LT(made("Golden Wishes").motionFollowsKicks(kLowBars), 0.2) << "no bars there";
}

}  // namespace
