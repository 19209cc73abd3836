// Recording a scene headless: a music source and a moving test pattern go through the camera
// and audio inputs into an MP4 that ffprobe and ffmpeg then check; thumbnails of the result.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "engine/media/AudioInput.h"
#include "engine/media/AudioSource.h"
#include "engine/media/CameraInput.h"
#include "engine/GameObject.h"
#include "engine/ImageConversion.h"
#include "engine/media/MediaRecorder.h"
#include "engine/media/VideoThumbnail.h"
#include "platform/ImageCodec.h"
#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;
constexpr int kWidth = 360, kHeight = 640;

// Music with structure, so that a shifted or garbled copy does not correlate: two tones under
// a slow tremolo and a rising chirp.
std::vector<float> music(double seconds) {
    // The cast drops a fraction of a frame. 3.9 s at 44,100 Hz gives 171,990 frames, so 343,980
    // floats for the two channels.
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double pi2 = 2 * std::numbers::pi;
        // The peaks stay below full scale, 0.3 + 0.2 = 0.5 here and 0.25 + 0.1 = 0.35 on the
        // right, so nothing clips on the way to the encoder. The chirp's phase is (200 + 150t)t,
        // which makes its momentary frequency 200 + 300t: 200 Hz at the start and 1,370 Hz at 3.9
        // s. Because it does not repeat, a copy shifted by a whole tremolo period still fails to
        // match.
        const double left = 0.3 * std::sin(pi2 * 440 * t) * (0.6 + 0.4 * std::sin(pi2 * 3 * t)) +
                            0.2 * std::sin(pi2 * (200 + 150 * t) * t);
        const double right =
            0.25 * std::sin(pi2 * 660 * t) * (0.6 + 0.4 * std::cos(pi2 * 2 * t)) + 0.1 * std::sin(pi2 * 97 * t);
        // Samples are interleaved left, right, which is the layout that the two-channel clip and
        // the ffmpeg decode below share.
        s[2 * i] = static_cast<float>(left);
        s[2 * i + 1] = static_cast<float>(right);
    }
    return s;
}

// Frame n of the pattern: its red level tells the frame (n × 4), a white bar moves across.
void drawPattern(std::vector<std::uint8_t>& rgba, int frame) {
    rgba.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // The level wraps at frame 64, where 64 × 4 = 256 becomes 0. The thumbnail checks stay below
    // that: their highest frame is 60, with red 240.
    const auto red = static_cast<std::uint8_t>((frame * 4) % 256);
    // The bar moves 7 pixels a frame and starts again at the left edge. Frame 30 has it at 210,
    // frame 60 at 420 % 360 = 60. Near the right edge it is cut off and does not continue on the
    // left.
    const int bar = (frame * 7) % kWidth;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const bool onBar = x >= bar && x < bar + 16;
            p[0] = onBar ? 255 : red;
            p[1] = onBar ? 255 : 90;
            // Blue runs against red, so the background changes hue as well as brightness from
            // frame to frame.
            p[2] = onBar ? 255 : static_cast<std::uint8_t>(255 - red);
            p[3] = 255;
        }
}

// What a recording leaves for the checks: the finished file's path, the samples that were played,
// and the error text, which stays empty unless the recorder reports a failure.
struct Recording {
    fs::path path;
    std::vector<float> music;
    std::string error;
};

// Records `seconds` of music and pattern the way the app's save flow does, ended by the music.
Recording record(const fs::path& folder, double seconds) {
    eng::EngineOptions options;
    options.paced = false;
    eng::Engine engine(options);
    // Declared after the engine it is built on, and therefore destroyed before it. The recorder
    // and its two inputs below follow the same rule.
    eng::AudioMixer mixer(engine);
    auto* source = engine.scene().createObject("music")->addComponent<eng::AudioSource>();
    Recording result;
    // The samples are kept beside the clip because the sound check later compares the decoded file
    // with them.
    result.music = music(seconds);
    source->setClip(eng::AudioClip::fromSamples("song", result.music, 2, kRate));
    for (int i = 0; i < 3; ++i) engine.runFrame();  // the clocks are well past zero when recording starts

    eng::MediaRecorderSettings settings;
    settings.path = (folder / "Glimmora_test.mp4").string();
    settings.width = kWidth;
    settings.height = kHeight;
    bool finished = false;
    // One clock serves both inputs and the drawing step. Picture and sound are placed on the same
    // time line, and the pattern number can be worked out from the time at which a frame is
    // pushed.
    auto clock = std::make_shared<eng::RecordingClock>();
    // Both callbacks set `finished`, so the wait at the end stops after a failure as well as after
    // a success; which of the two happened shows in `error`. They write to locals by reference, so
    // this function must not return while the recorder could still call them.
    eng::MediaRecorder recorder(
        settings,
        [&](const std::string& path) {
            result.path = path;
            finished = true;
        },
        [&](const std::string& error) {
            result.error = error;
            finished = true;
        });
    eng::CameraInput camera(recorder, clock);
    eng::AudioInput audio(recorder, clock);
    // The music starts after both inputs exist, so that its first samples are not played before
    // there is something to record them.
    source->play();

    std::vector<std::uint8_t> frame;
    engine.renderStep = [&] {
        // Rounding matters here: a time a hair under 1 s, such as 0.9999, gives 29.997 and must
        // count as frame 30, while a plain cast would draw frame 29.
        drawPattern(frame, static_cast<int>(std::lround(clock->now() * 30)));  // the frame its time gives
        camera.pushFrame(frame.data(), kWidth, kHeight);
    };
    // The music-end watcher: stop when the music stops.
    while (source->isPlaying()) engine.runFrame();
    // The inputs go first, since they feed the recorder. Disposing the recorder ends the
    // recording, and its callback is then awaited below.
    audio.dispose();
    camera.dispose();
    recorder.dispose();
    // The wait loop runs more frames. Left in place, the step would go on pushing pictures into
    // the camera input disposed above.
    engine.renderStep = nullptr;
    // Nothing paces this loop except the sleep, which gives the encoder real time to finish: 2,000
    // rounds of 5 ms, so at least 10 s before the test gives up.
    for (int i = 0; i < 2000 && !finished; ++i) {
        engine.runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(finished) << "no completion callback";
    return result;
}

// One recording shared by the checks below (encoding takes a moment).
class RecorderOutput : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The folder comes first because the recording is
    // written into it, and it stays until teardown since the tests read the file from there.
    static void SetUpTestSuite() {
        dir_ = new tooltest::ScratchDir();
        recording_ = new Recording(record(dir_->path(), kMusicSeconds));
    }
    static void TearDownTestSuite() {
        delete recording_;
        delete dir_;
    }
    static constexpr double kMusicSeconds = 3.9;  // not a whole number of frames
    static inline tooltest::ScratchDir* dir_ = nullptr;
    static inline Recording* recording_ = nullptr;
};

// The checks rest on ffprobe's JSON, where durations, start times and the sample rate are strings
// while width, height and channels are numbers. That is why some values go through stod or
// to_string and others are compared directly.
TEST_F(RecorderOutput, IsAnH264AndAacMp4OfTheMusicsLength) {
    ASSERT_TRUE(recording_->error.empty()) << recording_->error;
    ASSERT_TRUE(fs::exists(recording_->path));
    const auto info = mediatest::probe(recording_->path);
    ASSERT_EQ(info["streams"].size(), 2u);
    const double frame = 1.0 / 30;
    nlohmann::json video, audio;
    // Whatever is not video lands in `audio`. With the count of two checked above, a file holding
    // two streams of one kind leaves the other variable null, and the codec checks then fail.
    for (const auto& s : info["streams"]) (s["codec_type"] == "video" ? video : audio) = s;
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], kWidth);
    EXPECT_EQ(video["height"], kHeight);
    // The nominal and the average rate must agree. Dropped or doubled frames would pull the
    // average away from 30 even if the nominal rate were right.
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    EXPECT_EQ(video["avg_frame_rate"], "30/1");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], std::to_string(kRate));
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), kMusicSeconds, frame);
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), kMusicSeconds, frame);
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), kMusicSeconds, frame);
    EXPECT_NEAR(std::stod(video["start_time"].get<std::string>()), std::stod(audio["start_time"].get<std::string>()),
                frame);
    // ffprobe reports a comma-separated family of format names for MP4, so the name is searched
    // for and not compared whole.
    EXPECT_EQ(info["format"]["format_name"].get<std::string>().find("mp4") != std::string::npos, true);
}

TEST_F(RecorderOutput, HasItsIndexAtTheFrontAndNoLeftovers) {
    // The first 64 KiB are enough to see the order of the boxes. A file shorter than that leaves
    // zero bytes at the end of the buffer, which match neither name.
    std::ifstream in(recording_->path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto moov = head.find("moov"), mdat = head.find("mdat");
    ASSERT_NE(moov, std::string::npos) << "the index is not at the front";
    // `mdat` may be missing from the head when the index fills it; the media data then lies
    // further back, which is just as good. The index in front lets a player start before it has
    // the whole file.
    EXPECT_TRUE(mdat == std::string::npos || moov < mdat);
    // Only the finished file is in the folder: no temporary left.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_->path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(RecorderOutput, SoundIsTheMusicInTime) {
    const auto decoded = mediatest::decodeWithFfmpeg(recording_->path, kRate, 2);
    const auto& original = recording_->music;
    ASSERT_GT(decoded.size(), original.size() / 2);
    // Normalised cross-correlation over lags of up to 2,048 samples: the best lag must be
    // within one video frame (1,470 samples) and the match close (AAC at 128 kbit/s).
    const std::size_t n = std::min(decoded.size(), original.size()) / 2;
    double best = -1;
    long bestLag = 0;
    for (long lag = -2048; lag <= 2048; lag += 1) {
        double dot = 0, ea = 0, eb = 0;
        // The margin of 4,096 frames at both ends is larger than the greatest lag of 2,048, so `j`
        // stays inside the decoded data without a bounds check. Every third frame of the left
        // channel is enough for the match and keeps the 4,097 passes quick.
        for (std::size_t i = 4096; i + 4096 < n; i += 3) {
            const long j = static_cast<long>(i) + lag;
            const double a = original[2 * i], b = decoded[2 * static_cast<std::size_t>(j)];
            dot += a * b;
            ea += a * a;
            eb += b * b;
        }
        // Dividing by both energies takes the volume out: a copy at half loudness still gives 1.
        // If the clips were too short for the loop above to run, this would be 0 / 0, `best` would
        // stay at -1 and the test would fail.
        const double r = dot / std::sqrt(ea * eb);
        if (r > best) best = r, bestLag = lag;
    }
    EXPECT_GT(best, 0.95);
    // A positive lag means the recorded sound comes late, a negative one that it comes early; both
    // count alike.
    EXPECT_LE(std::abs(bestLag), 1470);
}

TEST_F(RecorderOutput, ThumbnailIsAFrameOfTheVideo) {
    // A negative size or time asks for the default. The expected picture number is the time × 30,
    // and a size limit applies to the longer side: 640 shrinks to 100, and 360 × 100 / 640 = 56.25
    // becomes 56.
    struct Case {
        int maxSize;
        double time;
        int width, height;
        int frame;  // the pattern frame expected in the picture
    };
    const Case cases[] = {{-1, -1, kWidth, kHeight, 30},  // the default: the frame at 1 s, full size
                          {100, -1, 56, 100, 30},
                          {-1, 2.0, kWidth, kHeight, 60},
                          {-1, 0.0, kWidth, kHeight, 0}};
    for (const Case& c : cases) {
        const auto texture = eng::VideoThumbnail::load(recording_->path.string(), c.maxSize, c.time);
        ASSERT_TRUE(texture) << c.maxSize << " " << c.time;
        EXPECT_EQ(texture->width(), c.width);
        EXPECT_EQ(texture->height(), c.height);
        // The red level away from the bar names the frame.
        const auto& px = texture->pixels();
        // Two points one pixel in from the left and right edges, away from border effects of the
        // codec and the scaling. The factor 4 steps over RGBA pixels and lands on the red byte.
        const std::size_t bottomLeft = (static_cast<std::size_t>(texture->height() - 2) * texture->width() + 1) * 4;
        const std::size_t bottomRight =
            (static_cast<std::size_t>(texture->height() - 2) * texture->width() + texture->width() - 2) * 4;
        // The bar is far too narrow to cover both points, and its white can only raise the level,
        // so the smaller value is the background.
        const int red = std::min(px[bottomLeft], px[bottomRight]);
        // Lossy coding and the conversion to YUV shift the level a little. The tolerance of 10
        // equals two and a half pattern frames, so a thumbnail from a clearly different moment
        // fails.
        EXPECT_NEAR(red, c.frame * 4, 10) << "time " << c.time;
    }
}

TEST_F(RecorderOutput, ThumbnailEncodesAsJpegAndPng) {
    const auto texture = eng::VideoThumbnail::load(recording_->path.string());
    ASSERT_TRUE(texture);
    // Only the size is compared in this loop, because JPEG changes the pixels. The exact
    // comparison follows for PNG alone.
    for (const auto& bytes :
         {eng::ImageConversion::encodeToJpg(*texture), eng::ImageConversion::encodeToPng(*texture)}) {
        const platform::Image back = platform::decodeImage(bytes);
        EXPECT_EQ(back.width, texture->width());
        EXPECT_EQ(back.height, texture->height());
    }
    const platform::Image png = platform::decodeImage(eng::ImageConversion::encodeToPng(*texture));
    EXPECT_EQ(png.rgba, texture->pixels()) << "PNG is lossless";
    // A destroyed texture must be refused with an exception and not encoded as an empty picture.
    // The 16 bytes are 2 × 2 RGBA pixels.
    eng::Texture2D destroyed(2, 2, std::vector<std::uint8_t>(16, 0));
    destroyed.destroy();
    EXPECT_THROW(eng::ImageConversion::encodeToJpg(destroyed), std::invalid_argument);
}

// Three ways to have no picture: no file, bytes that are no media, and a real media file with
// sound only. Each must give null; an exception would fail the test too.
TEST(RecorderThumbnail, FilesWithoutVideoGiveNoTexture) {
    tooltest::ScratchDir dir;
    tooltest::writeFile(dir.path() / "junk.mp4", std::string(3000, 'j'));
    const auto mp3 = mediatest::makeToneMp3(dir.path() / "a.mp3", 440, 1, 44100, 2);
    for (const fs::path& p : {dir.path() / "missing.mp4", dir.path() / "junk.mp4", mp3})
        EXPECT_EQ(eng::VideoThumbnail::load(p.string()), nullptr) << p;
}

TEST(RecorderSettings, DefaultToPortraitWithTheSoundOfTheAudioOutput) {
    const eng::MediaRecorderSettings settings;
    EXPECT_EQ(settings.width, 720);
    EXPECT_EQ(settings.height, 1280);
    EXPECT_EQ(settings.sampleRate, eng::AudioSettings::outputSampleRate());
    EXPECT_EQ(settings.channels, 2);  // stereo
}

TEST(RecorderLifetime, RecorderDestroyedBeforeItFinishesLeavesNoFile) {
    tooltest::ScratchDir dir;
    eng::EngineOptions options;
    options.paced = false;
    eng::Engine engine(options);
    eng::AudioMixer mixer(engine);
    bool called = false;
    {
        // The inner block ends without dispose() on anything, so the destructors alone must
        // abandon the recording. They run in reverse order: the inputs first, then the recorder.
        eng::MediaRecorderSettings settings;
        settings.path = (dir.path() / "Glimmora_unfinished.mp4").string();
        settings.width = 64;
        settings.height = 64;
        eng::MediaRecorder recorder(settings, [&](const std::string&) { called = true; });
        auto clock = std::make_shared<eng::RecordingClock>();
        eng::CameraInput camera(recorder, clock);
        eng::AudioInput audio(recorder, clock);
        std::vector<std::uint8_t> frame(64 * 64 * 4, 200);
        engine.renderStep = [&] { camera.pushFrame(frame.data(), 64, 64); };
        for (int i = 0; i < 20; ++i) engine.runFrame();
        // The step refers to `camera` and `frame`, which end with this block, while the engine
        // goes on running frames afterwards.
        engine.renderStep = nullptr;
    }
    // These frames give a late callback the chance to arrive, while `called` is still alive to
    // record it.
    for (int i = 0; i < 5; ++i) engine.runFrame();
    EXPECT_FALSE(called);
    // An empty folder also rules out a temporary file left under another name.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
