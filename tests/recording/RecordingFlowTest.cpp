// The save flow on a small editor scene: a tap on save records the scene from the beginning of
// its music, the music's end ends the recording, and the MP4 and its thumbnail are checked as a
// player would see them (ffprobe, decoded frames and samples).

#include "recording/RecordingTestSupport.h"

#include <ctime>
#include <fstream>
#include <regex>

#include "platform/ImageCodec.h"

namespace {

using namespace rectest;

// At 30 frames a second this is 108 frames, more than the 90 allowed between key frames, so the
// key-frame check needs a second key frame to pass.
constexpr double kMusicSeconds = 3.6;  // longer than one key-frame interval; not whole frames
constexpr double kFrame = 1.0 / 30;

struct SavedVideo {
    fs::path video, thumbnail;
    std::vector<float> music;
    bool sawRenderView = false, sawRecording = false;
    std::vector<std::string> toasts;
    int editorClosed = 0, templateDestroyed = 0;
    std::size_t outputEntries = 0;
    std::chrono::system_clock::time_point saved, handedOver;  // the tap on save, the hand-over
};

// Taps save and runs the scene until the video has been handed over.
SavedVideo saveOnce() {
    EditorScene scene(kMusicSeconds);
    SavedVideo out;
    out.music = scene.samples;
    const eng::Ref<eng::GameObject> videoArea(&scene.ui->object("Canvas/Editor/VideoArea"));
    const eng::Ref<eng::GameObject> renderArea(&scene.ui->object("Canvas/Rendering/Area"));
    out.saved = std::chrono::system_clock::now();
    scene.tapSave();
    const bool done = scene.runUntil([&] {
        if (scene.flowRecording()) {
            out.sawRecording = true;
            out.sawRenderView = scene.ui->object("Canvas/Rendering").activeInHierarchy() &&
                                !scene.ui->object("Canvas/Editor/Controls").activeInHierarchy() &&
                                videoArea->parent() == renderArea.get();
        }
        return !scene.host().stored.empty();
    });
    EXPECT_TRUE(done) << "the video was never handed over";
    if (!done) return out;
    out.handedOver = std::chrono::system_clock::now();
    out.video = scene.host().stored.front();
    out.editorClosed = scene.host().editorClosed;
    out.templateDestroyed = scene.host().templateDestroyed;
    for (const auto& t : platform::Toast::history()) out.toasts.push_back(t.text);
    const auto thumbs = scene.thumbnails();
    if (!thumbs.empty()) out.thumbnail = thumbs.front();
    out.outputEntries = EditorScene::entries(scene.output);
    // The files outlive the scene's folders: keep copies.
    static tooltest::ScratchDir keep;
    fs::copy_file(out.video, keep.path() / out.video.filename(), fs::copy_options::overwrite_existing);
    out.video = keep.path() / out.video.filename();
    if (!out.thumbnail.empty()) {
        fs::copy_file(out.thumbnail, keep.path() / out.thumbnail.filename(), fs::copy_options::overwrite_existing);
        out.thumbnail = keep.path() / out.thumbnail.filename();
    }
    return out;
}

class SavedVideoTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so one recording serves them all. The tests
    // share it and must only read it, or their order would begin to matter.
    static void SetUpTestSuite() { saved_ = new SavedVideo(saveOnce()); }
    static void TearDownTestSuite() { delete saved_; }
    static inline SavedVideo* saved_ = nullptr;
};

TEST_F(SavedVideoTest, TheFlowRecordsInTheRenderViewAndHandsTheVideoOver) {
    const SavedVideo& s = *saved_;
    EXPECT_TRUE(s.sawRecording);
    EXPECT_TRUE(s.sawRenderView) << "the video area moves into the render view, the editor's controls hide";
    EXPECT_EQ(s.templateDestroyed, 1);
    EXPECT_EQ(s.editorClosed, 1);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(s.toasts.empty());
    EXPECT_EQ(s.toasts.back(), "Your Video is Stored on Gallery.");
    EXPECT_TRUE(std::regex_match(s.video.filename().string(),
                                 std::regex(R"(Glimmora_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_\d{3}\.mp4)")))
        << s.video;
    EXPECT_EQ(s.outputEntries, 1u) << "only the finished video: no temporary left";
}

TEST_F(SavedVideoTest, IsAPortraitH264AndAacMp4AsLongAsTheMusic) {
    const auto info = mediatest::probe(saved_->video);
    nlohmann::json video, audio;
    // Whatever is not video lands in audio, a later stream replacing an earlier one; the count of
    // two below rules out extra streams.
    for (const auto& st : info["streams"]) (st["codec_type"] == "video" ? video : audio) = st;
    EXPECT_EQ(info["streams"].size(), 2u);
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], 720);
    EXPECT_EQ(video["height"], 1280);
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    EXPECT_EQ(audio["codec_name"], "aac");
    // ffprobe reports the sample rate, durations and start times as strings but sizes and channels
    // as numbers, hence the conversions.
    EXPECT_EQ(audio["sample_rate"], std::to_string(kRate));
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), kMusicSeconds, kFrame);
    // One frame is about 33 ms, which leaves room for an AAC block of 1024 samples, about 23 ms at
    // this rate.
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), kMusicSeconds, kFrame);
    EXPECT_NEAR(std::stod(video["start_time"].get<std::string>()), 0, kFrame);
    EXPECT_NEAR(std::stod(audio["start_time"].get<std::string>()), 0, kFrame);

    // The index at the front of the file.
    std::ifstream in(saved_->video, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // moov is the MP4 index and mdat the media data. With the index first, a player can start
    // before it has the whole file. mdat may lie beyond the 64 KiB read here, so not finding it is
    // fine.
    const auto moov = head.find("moov"), mdat = head.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_TRUE(mdat == std::string::npos || moov < mdat);

    // Key frames: the first, and never more than three seconds apart.
    const std::string keys =
        mediatest::run("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 " +
                       mediatest::quoted(saved_->video));
    std::vector<int> keyFrames;
    int n = 0;
    // Only the characters 0 and 1 are taken, one for each frame, so line ends and separators in
    // the output do not disturb the count in n.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == '0' || keys[i] == '1') {
            if (keys[i] == '1') keyFrames.push_back(n);
            ++n;
        }
    ASSERT_FALSE(keyFrames.empty());
    EXPECT_EQ(keyFrames.front(), 0);
    // The total closes the last group, so its length is checked too: key frames at 0 and 90 in 108
    // frames give gaps of 90 and 18.
    keyFrames.push_back(n);
    for (std::size_t i = 1; i < keyFrames.size(); ++i) EXPECT_LE(keyFrames[i] - keyFrames[i - 1], 90);
}

TEST_F(SavedVideoTest, FramesShowTheSceneAtTheirMomentOfTheMusic) {
    // The panel changes colour every half second of music time; a frame in the middle of each
    // half second must show that half second's colour, and the photo must show above it.
    for (double t = 0.25; t < kMusicSeconds - 0.1; t += 0.5) {
        const auto rgb = frameAt(saved_->video, t, 720, 1280);
        ASSERT_EQ(rgb.size(), 720u * 1280 * 3);
        EXPECT_LE(distance(pixel(rgb, 720, 360, 960), colourAt(t)), 12) << "panel at " << t << " s";
        EXPECT_LE(distance(pixel(rgb, 720, 360, 320), kOrange), 12) << "photo at " << t << " s";
    }
}

// The file names its colours where players look for them (the stream's parameters, the H.264
// VUI, the MP4's colour box) and the moment it was begun.
TEST_F(SavedVideoTest, SaysWhatColoursItHoldsAndWhenItWasMade) {
    const auto info = mediatest::probe(saved_->video);
    nlohmann::json video;
    for (const auto& st : info["streams"])
        if (st["codec_type"] == "video") video = st;
    EXPECT_EQ(video.value("color_space", ""), "smpte170m");
    EXPECT_EQ(video.value("color_range", ""), "tv");
    EXPECT_EQ(video.value("color_primaries", ""), "bt709");
    EXPECT_EQ(video.value("color_transfer", ""), "bt709");

    // The sequence header's own words (H.264 codes: BT.709 1, SMPTE 170M 6).
    const std::string headers = mediatest::run("(ffmpeg -nostdin -i " + mediatest::quoted(saved_->video) +
                                               " -map 0:v -c copy -frames:v 1 -bsf:v trace_headers -f null - 2>&1)");
    auto field = [&](const std::string& name) {
        const std::regex line(name + R"(\s+[01]+ = (\d+))");
        std::smatch m;
        return std::regex_search(headers, m, line) ? std::stoi(m[1]) : -1;
    };
    EXPECT_EQ(field("colour_description_present_flag"), 1);
    EXPECT_EQ(field("colour_primaries"), 1);
    EXPECT_EQ(field("transfer_characteristics"), 1);
    EXPECT_EQ(field("matrix_coefficients"), 6);
    EXPECT_EQ(field("video_full_range_flag"), 0);

    // The track's colour box: primaries, transfer, matrix (16 bits each), then the range bit.
    std::ifstream in(saved_->video, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto colr = bytes.find("colrnclx");
    ASSERT_NE(colr, std::string::npos) << "no colour box";
    ASSERT_LT(colr + 15, bytes.size());
    auto word = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
    };
    EXPECT_EQ(word(colr + 8), 1);
    EXPECT_EQ(word(colr + 10), 1);
    EXPECT_EQ(word(colr + 12), 6);
    EXPECT_EQ(static_cast<unsigned char>(bytes[colr + 14]) & 0x80, 0) << "full range";

    // creation_time: UTC in ISO 8601, while the recording ran.
    const std::string created = info["format"]["tags"].value("creation_time", "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(created, m, std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d+)?Z)")))
        << created;
    std::tm utc{};
    utc.tm_year = std::stoi(m[1]) - 1900, utc.tm_mon = std::stoi(m[2]) - 1, utc.tm_mday = std::stoi(m[3]);
    utc.tm_hour = std::stoi(m[4]), utc.tm_min = std::stoi(m[5]), utc.tm_sec = std::stoi(m[6]);
    const auto when = std::chrono::system_clock::from_time_t(timegm(&utc));
    EXPECT_GE(when, std::chrono::floor<std::chrono::seconds>(saved_->saved)) << created;
    EXPECT_LE(when, saved_->handedOver) << created;
}

// Pure colours of the photo come out as they were drawn when decoded as the file says: by a
// player that honours the YUV matrix and range, and by one that also converts the primaries and
// transfer for an sRGB screen.
TEST_F(SavedVideoTest, PureColoursDecodeAsDrawn) {
    struct Decode {
        const char* how;
        std::vector<std::uint8_t> (*frame)(const fs::path&, double);
    };
    const Decode decodes[] = {
        {"matrix and range", [](const fs::path& v, double t) { return frameAsTagged(v, t, 720, 1280); }},
        {"colour-managed", [](const fs::path& v, double t) { return frameOnSrgbScreen(v, t); }}};
    for (const Decode& d : decodes)
        for (double t : {0.25, 2.75}) {
            SCOPED_TRACE(std::string(d.how) + " at " + std::to_string(t) + " s");
            const auto rgb = d.frame(saved_->video, t);
            ASSERT_EQ(rgb.size(), 720u * 1280 * 3);
            // The photo's rows 20 and 100 of 120 over the video's top half; its 40-pixel patches
            // 3.6 times as wide.
            for (int y : {107, 533})
                for (std::size_t i = 0; i < kPatches.size(); ++i) {
                    const int x = 72 + 144 * static_cast<int>(i);
                    EXPECT_LE(distance(pixel(rgb, 720, x, y), kPatches[i]), 12)
                        << "patch " << i << " at " << x << "," << y;
                }
        }
    EXPECT_LE(distance(pixel(frameAsTagged(saved_->video, 0.25, 720, 1280), 720, 360, 320), kOrange), 12)
        << "the orange band";
}

TEST_F(SavedVideoTest, SoundIsTheMusicInStep) {
    const auto decoded = mediatest::decodeWithFfmpeg(saved_->video, kRate, 2);
    const auto& original = saved_->music;
    // Both lists interleave two channels, so half the shorter length is the number of moments
    // present in both.
    const std::size_t n = std::min(decoded.size(), original.size()) / 2;
    ASSERT_GT(n, static_cast<std::size_t>(kRate * 3));
    double best = -1;
    long bestLag = 0;
    // Tries shifts of up to 2048 samples, about 46 ms, either way and keeps the one where the two
    // sounds match best. A positive lag means that the decoded sound comes late.
    for (long lag = -2048; lag <= 2048; ++lag) {
        double dot = 0, ea = 0, eb = 0;
        // The margin of 4096 is wider than the largest lag, so i + lag stays inside the decoded
        // list at both ends. Every fifth sample is enough and saves time.
        for (std::size_t i = 4096; i + 4096 < n; i += 5) {
            // Left channel only. The sum is made in a signed type because lag can be negative.
            const double a = original[2 * i], b = decoded[2 * static_cast<std::size_t>(static_cast<long>(i) + lag)];
            dot += a * b, ea += a * a, eb += b * b;
        }
        // Dividing by both energies makes the result independent of volume, with 1 for a perfect
        // match. Silent decoded sound gives NaN, which never beats best, so best stays at -1 and
        // the test fails.
        const double r = dot / std::sqrt(ea * eb);
        if (r > best) best = r, bestLag = lag;
    }
    EXPECT_GT(best, 0.95);
    // 64 samples are about 1.5 ms; an encoder delay of one uncorrected AAC block, 1024 samples,
    // would fail.
    EXPECT_LE(std::abs(bestLag), 64) << "the sound starts with the picture, to a few samples";
}

TEST_F(SavedVideoTest, ThumbnailIsTheFirstPhotoBesideTheData) {
    ASSERT_FALSE(saved_->thumbnail.empty()) << "no thumbnail written";
    EXPECT_EQ(saved_->thumbnail.stem(), saved_->video.stem()) << "the names differ only in their extension";
    EXPECT_EQ(saved_->thumbnail.extension(), ".jpg");
    std::ifstream in(saved_->thumbnail, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const platform::Image image = platform::decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 120);
    const std::size_t mid = (60 * 200 + 100) * 4;
    EXPECT_LE(distance({image.rgba[mid], image.rgba[mid + 1], image.rgba[mid + 2]}, kOrange), 8);
}

TEST(VideoNames, TimeStampFormat) {
    struct Case {
        int year, month, day, hour, minute, second, milli;
        const char* name;
    };
    const Case cases[] = {
        {2026, 12, 23, 15, 4, 5, 7, "Glimmora_2026_12_23_15_04_05_007.mp4"},
        {2027, 1, 1, 0, 0, 0, 0, "Glimmora_2027_01_01_00_00_00_000.mp4"},
        {2026, 6, 30, 23, 59, 59, 999, "Glimmora_2026_06_30_23_59_59_999.mp4"},
        {2028, 2, 29, 9, 30, 0, 120, "Glimmora_2028_02_29_09_30_00_120.mp4"},
    };
    for (const Case& c : cases) {
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so December 2026 is 126 and 11. The -1
        // lets mktime work out summer time itself; a fixed value could move the hour by one.
        local.tm_year = c.year - 1900, local.tm_mon = c.month - 1, local.tm_mday = c.day;
        local.tm_hour = c.hour, local.tm_min = c.minute, local.tm_sec = c.second, local.tm_isdst = -1;
        const auto when =
            std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(c.milli);
        // mktime reads the fields as local time, so the expected names hold in whatever time zone
        // the test runs. Short fields are padded with zeros: 7 ms becomes 007.
        EXPECT_EQ(VideoRecord::fileNameAt(when), c.name);
        const std::string thumb = VideoRecord::thumbnailNameOf(c.name);
        // Cutting four characters drops ".mp4", so the two names share all but the extension.
        EXPECT_EQ(thumb, std::string(c.name).substr(0, std::strlen(c.name) - 4) + ".jpg");
    }
}

}  // namespace
