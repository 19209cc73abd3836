// The engine's audio: clips from files and from samples, sources on the mixer, the audio clock
// under the virtual frame clock, scheduled ends, and the spectrum of the mixed output.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <numbers>

#include "engine/media/AudioClip.h"
#include "engine/media/AudioClipRequest.h"
#include "engine/media/AudioListener.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/Time.h"  // before the test support, which uses it
#include "engine/EngineTestSupport.h"
#include "engine/GameObject.h"
#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"

namespace {

using eng::AudioClip;
using eng::AudioSettings;

// Each runFrame moves the virtual clock by 1/fps however long it really takes, so tests can count
// samples: at 30 fps a frame is 44,100 / 30 = 1,470 audio frames.
std::unique_ptr<eng::Engine> makeEngineAt(double fps) {
    eng::EngineOptions o;
    o.paced = false;
    o.frameRate = fps;
    return std::make_unique<eng::Engine>(o);
}

// A clip whose every value is different, so that a lost or doubled sample shows.
std::shared_ptr<AudioClip> rampClip(std::int64_t frames, int rate = 44100) {
    // Samples are interleaved, left then right, so a stereo clip holds two floats per audio frame.
    std::vector<float> data(static_cast<std::size_t>(frames) * 2);
    // Counting from i + 1 keeps 0 out of the ramp, so a zero in the output can only be silence.
    // The sizes used here stay well below 2^24, where floats still tell neighbouring values apart.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i + 1) / static_cast<float>(data.size());
    return AudioClip::fromSamples("ramp", std::move(data), 2, rate);
}

// Everything the mixer puts out, in order.
struct OutputCapture {
    std::vector<float> samples;
    // The audio frame the next block must start at. It begins at 0, so a capture has to be
    // attached before the engine's first frame for contiguous to hold.
    std::int64_t expectedNext = 0;
    // Once a block starts at the wrong place this stays false, even if later blocks line up again.
    bool contiguous = true;
    eng::Subscription tap;
    explicit OutputCapture(eng::AudioMixer& m) : mixer(m) {
        // The callback holds this, so a capture must stay where it was built while the tap is in
        // use.
        tap = m.addTap([this](std::span<const float> block, std::int64_t first) {
            contiguous = contiguous && first == expectedNext;
            // The block counts floats but positions count frames: 2,940 floats starting at frame 0
            // make 1,470 the next expected start.
            expectedNext = first + static_cast<std::int64_t>(block.size() / 2);
            samples.insert(samples.end(), block.begin(), block.end());
        });
    }
    // Looks at the left value of each pair only and counts it when it is not exactly zero. That
    // suits rampClip, which has no zeros, but would undercount a clip whose wave passes through
    // zero.
    std::int64_t nonSilentFrames() const {
        std::int64_t n = 0;
        for (std::size_t i = 0; i < samples.size(); i += 2) n += samples[i] != 0.0f;
        return n;
    }
    eng::AudioMixer& mixer;
};

// The member order matters: the mixer is built on the engine and, as members are destroyed in
// reverse, goes before it. The source is a plain pointer to a component of the engine's scene and
// must not be used once the engine is gone.
struct AudioEngineTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeEngineAt(30);
    eng::AudioMixer mixer{*engine};
    eng::AudioSource* source = engine->scene().createObject("music")->addComponent<eng::AudioSource>();
};

// --- clips -------------------------------------------------------------------------------------

TEST(AudioClipData, SubClipOfAStereoClip) {
    // 12.5 s to 20 s of a 44,100 Hz stereo clip, taken the way the trimmer takes it:
    // n = 2 × (stop − start) × f floats from frame f × start, into a clip of n / 2 frames.
    const auto source = rampClip(25 * 44100);
    const float start = 12.5f, stop = 20.0f;
    const auto f = static_cast<float>(source->frequency());
    // Comes to 2 × 7.5 × 44,100 = 661,500 floats. This and the start frame 551,250 are whole
    // numbers that a float holds exactly, so the casts below cut nothing off.
    const float n = 2 * (stop - start) * f;
    const auto sub =
        AudioClip::create(source->name() + "-sub", static_cast<std::int64_t>(n * 0.5f), 2, static_cast<int>(f));
    std::vector<float> buffer(static_cast<std::size_t>(n));
    ASSERT_TRUE(source->getData(buffer, static_cast<std::int64_t>(f * start)));
    ASSERT_TRUE(sub->setData(buffer, 0));

    EXPECT_EQ(sub->samples(), 330750);
    EXPECT_EQ(sub->name(), "ramp-sub");
    EXPECT_FLOAT_EQ(sub->length(), 7.5f);
    std::vector<float> first(2), last(2), original(2);
    sub->getData(first, 0);
    source->getData(original, 551250);
    EXPECT_EQ(first, original);
    // The last of the 330,750 frames. Its twin in the source is frame 881,999, the one just before
    // 20 s, so an end that is off by one shows here.
    sub->getData(last, 330749);
    source->getData(original, 551250 + 330749);
    EXPECT_EQ(last, original);
}

TEST(AudioClipData, ReadsAndWritesAtTheEdges) {
    const auto clip = AudioClip::create("c", 4, 2, 44100);
    struct Case {
        const char* what;
        std::int64_t offset;
        std::size_t values;
        bool ok;
        std::vector<float> expectedClip;  // after writing 1, 2, 3, ...
    };
    // The clip has 4 frames, or 8 floats. Writing 6 floats at frame 3 fits one frame only, so 1
    // and 2 land in the last two places and the rest is dropped. Offset 4, equal to the length, is
    // still accepted; 5 is not.
    const Case cases[] = {
        {"inside", 1, 2, true, {0, 0, 1, 2, 0, 0, 0, 0}},
        {"past the end is dropped", 3, 6, true, {0, 0, 0, 0, 0, 0, 1, 2}},
        {"at the very end writes nothing", 4, 2, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative offset", -1, 2, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"beyond the end", 5, 2, false, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> zero(8, 0.0f), data(c.values);
        // All cases share one clip, so it is cleared first or a refused write would show the
        // values of the case before.
        clip->setData(zero, 0);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i + 1);
        EXPECT_EQ(clip->setData(data, c.offset), c.ok) << c.what;
        std::vector<float> all(8);
        clip->getData(all, 0);
        EXPECT_EQ(all, c.expectedClip) << c.what;
    }
    // Reading past the end gives silence after the clip's last frame.
    std::vector<float> ones(8, 1.0f), tail(6, 9.0f);
    clip->setData(ones, 0);
    // Three frames are asked for from frame 2 of 4. The 9s put in beforehand show that the third
    // frame is really overwritten with zeros and not just left alone.
    ASSERT_TRUE(clip->getData(tail, 2));
    EXPECT_EQ(tail, (std::vector<float>{1, 1, 1, 1, 0, 0}));
    EXPECT_THROW(AudioClip::create("bad", 10, 0, 44100), std::invalid_argument);
    EXPECT_THROW(AudioClip::create("bad", -1, 2, 44100), std::invalid_argument);
}

// --- loading from files ------------------------------------------------------------------------

TEST_F(AudioEngineTest, LoadsAnMp3FromAFileAddressOnAWorker) {
    tooltest::ScratchDir dir;
    const auto mp3 = mediatest::makeToneMp3(dir.path() / "Happy Song.mp3", 220, 3.0, 48000, 1);
    const auto missing = dir.path() / "missing.mp3";
    // This file exists and can be read but is no MP3, so it must fail in decoding, where the
    // missing file fails earlier.
    tooltest::writeFile(dir.path() / "broken.mp3", std::string(5000, 'z'));

    struct Case {
        std::string address;
        bool loads;
    };
    const Case cases[] = {{"file://" + mp3.string(), true},
                          {"file://" + missing.string(), false},
                          {"file://" + (dir.path() / "broken.mp3").string(), false},
                          {"http://127.0.0.1:9/song.mp3", false}};
    for (const Case& c : cases) {
        std::shared_ptr<eng::AudioClipRequest> request;
        bool resumed = false;
        // The lambda captures nothing and takes parameters instead: a coroutine keeps its
        // parameters in its own frame, while captures would die with the temporary lambda at the
        // end of this statement. The two references point to locals of this loop pass.
        source->startRoutine(
            [](std::string address, std::shared_ptr<eng::AudioClipRequest>& out, bool& done) -> eng::Routine {
                out = eng::AudioClipRequest::load(address);
                co_await out;
                done = true;
            }(c.address, request, resumed));
        // Unpaced frames could all run before the worker is done, so each pass also sleeps 5 ms of
        // real time. After 300 passes, at least 1.5 s, the test gives up instead of hanging.
        for (int i = 0; i < 300 && !resumed; ++i) {
            engine->runFrame();
            if (!resumed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(resumed) << c.address;
        // Exactly one of the two results is expected: a clip with an empty error, or an error text
        // and a null clip.
        EXPECT_EQ(request->error().empty(), c.loads) << c.address << ": " << request->error();
        EXPECT_EQ(request->clip() != nullptr, c.loads) << c.address;
        if (!c.loads) continue;
        const auto clip = request->clip();
        EXPECT_EQ(clip->name(), "Happy Song");
        EXPECT_EQ(clip->frequency(), AudioSettings::outputSampleRate());
        EXPECT_EQ(clip->channels(), 2);
        // An MP3 consists of whole blocks of 1,152 samples, 24 ms at 48,000 Hz, so padding can
        // make the decoded clip slightly longer or shorter than the tone.
        EXPECT_NEAR(clip->length(), 3.0, 0.03);
    }
}

// --- mixing on the virtual clock ---------------------------------------------------------------

struct ClockCase {
    double fps;
    int frames;
};

// Holds no engine of its own, because the frame rate comes from the parameter and each test body
// builds its engine from it.
class AudioVirtualClock : public testing::TestWithParam<ClockCase> {};

TEST_P(AudioVirtualClock, EachFrameMixesItsShareWithoutLosingOrDoublingASample) {
    const ClockCase c = GetParam();
    auto engine = makeEngineAt(c.fps);
    eng::AudioMixer mixer(*engine);
    OutputCapture out(mixer);
    auto* source = engine->scene().createObject("s")->addComponent<eng::AudioSource>();
    // Ten seconds outlast every case, the longest being 100 frames at 29.97 fps or about 3.3 s, so
    // the clip's end never comes into the comparison.
    const auto clip = rampClip(10 * 44100);
    source->setClip(clip);
    source->play();

    for (int i = 0; i < c.frames; ++i) engine->runFrame();

    // The total is rounded down once, not frame by frame. At 24 fps a frame is due 1,837.5
    // samples, so 77 frames give 141,487; dropping the half each time would give 141,449 and lose
    // 38.
    const auto due = static_cast<std::int64_t>(std::floor(c.frames * 44100.0 / c.fps));
    EXPECT_EQ(AudioSettings::dspFrames(), due);
    EXPECT_DOUBLE_EQ(AudioSettings::dspTime(), static_cast<double>(due) / 44100);
    EXPECT_TRUE(out.contiguous);
    ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(due) * 2);
    std::vector<float> expected(out.samples.size());
    clip->getData(expected, 0);
    EXPECT_EQ(out.samples, expected);  // sample for sample: nothing lost, nothing repeated
    EXPECT_EQ(source->timeSamples(), due);
}

// At 30, 60 and 7 fps a frame's share is a whole number of samples (1,470, 735 and 6,300). At 24
// and 29.97 fps it is not, so the mixer has to carry the fraction over.
INSTANTIATE_TEST_SUITE_P(FrameRates, AudioVirtualClock,
                         testing::Values(ClockCase{30, 90}, ClockCase{60, 121}, ClockCase{24, 77},
                                         ClockCase{29.97, 100}, ClockCase{7, 13}));

TEST_F(AudioEngineTest, ScheduledEndStopsPlaybackToTheSample) {
    OutputCapture out(mixer);
    source->setClip(rampClip(10 * 44100));
    engine->runFrame();  // the clock has moved on before playback starts
    source->setTime(2.0f);
    source->play();
    // The end is a time on the audio clock, not a place in the clip: it lies 1.5 s after now,
    // although playback starts 2 s into the clip.
    source->setScheduledEndTime(AudioSettings::dspTime() + 1.5);
    // Three seconds, twice the scheduled length, so that sound running on past the end would be
    // captured.
    for (int i = 0; i < 30 * 3; ++i) engine->runFrame();

    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(out.nonSilentFrames(), 66150);  // exactly 1.5 s at 44,100 Hz
    EXPECT_EQ(source->time(), 0.0f);
    // It started where it was told: the first sound is frame 2 s × 44,100 of the clip.
    std::vector<float> atTwoSeconds(2);
    source->clip()->getData(atTwoSeconds, 88200);
    // Skips the silence of the frame that ran before play. The ramp has no zeros, so the first
    // non-zero value is the first one played.
    const auto firstSound = std::find_if(out.samples.begin(), out.samples.end(), [](float v) { return v != 0; });
    EXPECT_EQ(*firstSound, atTwoSeconds[0]);
}

TEST_F(AudioEngineTest, PlaybackStatesAndEnds) {
    OutputCapture out(mixer);
    source->setClip(rampClip(44100));  // 1 s

    source->play();
    // 15 frames at 30 fps are 0.5 s, half of the clip.
    for (int i = 0; i < 15; ++i) engine->runFrame();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), 0.5f);

    source->pause();
    engine->runFrame();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), 0.5f);
    source->unPause();

    // Half a second of the clip is left, so 15 of these frames finish it and 15 more run after its
    // end. The count below adds up both stretches, with the paused frame giving only silence.
    for (int i = 0; i < 30; ++i) engine->runFrame();
    EXPECT_FALSE(source->isPlaying()) << "the clip's end stops a source that does not loop";
    EXPECT_EQ(out.nonSilentFrames(), 44100);

    source->loop = true;
    source->play();
    // 45 frames are 1.5 s, one full pass of the 1 s clip and half of the next.
    for (int i = 0; i < 45; ++i) engine->runFrame();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.5f, 1e-3) << "a looping source wraps around";

    // Unlike pause, which kept the position at 0.5 s above, stop also rewinds to the start.
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);

    source->play();
    source->gameObject()->setActive(false);
    EXPECT_FALSE(source->isPlaying()) << "disabling a source stops it";
}

TEST_F(AudioEngineTest, VolumesScaleTheMix) {
    OutputCapture out(mixer);
    auto* second = engine->scene().createObject("second")->addComponent<eng::AudioSource>();
    const auto ones = AudioClip::fromSamples("ones", std::vector<float>(2 * 44100, 0.5f), 2, 44100);
    source->setClip(ones);
    second->setClip(ones);
    source->volume = 0.5f;
    source->play();
    second->play();
    eng::AudioListener::setVolume(0.5f);
    engine->runFrame();
    // The listener's volume is static and so outlives this test's engine; left at 0.5 it would
    // halve the output in later tests.
    eng::AudioListener::setVolume(1.0f);
    ASSERT_FALSE(out.samples.empty());
    // Source volume applies to each source, listener volume to the sum: 0.5 × 0.5 + 0.5 = 0.75,
    // halved to 0.375.
    EXPECT_FLOAT_EQ(out.samples.front(), (0.5f * 0.5f + 0.5f) * 0.5f);
}

// --- spectrum ----------------------------------------------------------------------------------

struct ToneCase {
    int bands;
    int band;  // the tone sits on this band's centre
};

class AudioSpectrumOfTone : public testing::TestWithParam<ToneCase> {};

TEST_P(AudioSpectrumOfTone, PeaksInItsBandAtHalfTheAmplitude) {
    const ToneCase c = GetParam();
    auto engine = makeEngineAt(30);
    eng::AudioMixer mixer(*engine);
    auto* source = engine->scene().createObject("tone")->addComponent<eng::AudioSource>();
    // The bands split 0 to 22,050 Hz evenly, so with 128 of them each is about 172.3 Hz wide and
    // band 5 is centred near 861 Hz. A tone off the centre would spread into its neighbours and
    // lower the peak.
    const double frequency = c.band * 44100.0 / (2 * c.bands);
    source->setClip(AudioClip::fromSamples("tone", mediatest::stereoSine(frequency, 2, 44100, 0.8f), 2, 44100));
    source->play();
    // Ten frames give 14,700 samples of tone, so the latest stretch of output holds no silence
    // from before playback, even for 1,024 bands.
    for (int i = 0; i < 10; ++i) engine->runFrame();

    std::vector<float> spectrum(static_cast<std::size_t>(c.bands));
    eng::AudioListener::getSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(peak, c.band);
    EXPECT_NEAR(spectrum[static_cast<std::size_t>(c.band)], 0.4f, 0.01f);
    // Hamming's side lobes stay 40 dB down a few bands away.
    EXPECT_LT(spectrum[static_cast<std::size_t>(c.band + 4)], 0.004f);
}

INSTANTIATE_TEST_SUITE_P(Bands, AudioSpectrumOfTone,
                         testing::Values(ToneCase{128, 5}, ToneCase{128, 40}, ToneCase{1024, 3}, ToneCase{1024, 300}));

// Reads the low band of the spectrum in its update, as a beat probe does.
class LowBandReader : public eng::Component {
    GLIMMORA_COMPONENT(LowBandReader)
public:
    std::vector<float> readings;  // band 0 of 128, one a frame
    void update() override {
        std::vector<float> spectrum(128);
        eng::AudioListener::getSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
        // Band 0 is centred on 0 Hz and the next on about 172 Hz, so the 60 Hz tone used below
        // lies nearest to band 0.
        readings.push_back(spectrum[0]);
    }
    static void reflect(eng::TypeBuilder<LowBandReader>&) {}
};

// Updates run before the frame's sound is mixed; the spectrum read in them already holds that
// sound, so what follows it is drawn in the frame whose sound it is. Reading it changes nothing
// that the mixer puts out.
TEST_F(AudioEngineTest, TheSpectrumReadInAFrameHoldsThatFramesSound) {
    // The onset is sample frame 15,400. Frame index 10 covers 14,700 to 16,169, so it holds 700
    // silent sample frames and then 770 of tone.
    constexpr std::size_t perFrame = 1470, onset = 10 * perFrame + 700;  // in the 11th frame's sound
    std::vector<float> data(2 * (onset + 20 * perFrame), 0.0f);
    const std::vector<float> tone = mediatest::stereoSine(60, 0.5, 44100, 0.5f);
    std::copy(tone.begin(), tone.end(), data.begin() + 2 * onset);
    // The data is passed as a copy and not moved, since the last check compares the output with
    // it.
    source->setClip(AudioClip::fromSamples("late tone", data, 2, 44100));
    auto* reader = engine->scene().createObject("reader")->addComponent<LowBandReader>();
    OutputCapture out(mixer);
    source->play();
    for (int i = 0; i < 14; ++i) engine->runFrame();

    ASSERT_EQ(reader->readings.size(), 14u);
    for (std::size_t frame = 0; frame < 10; ++frame) EXPECT_EQ(reader->readings[frame], 0.0f) << "frame " << frame;
    EXPECT_GT(reader->readings[10], 0.01f) << "the frame whose sound holds the tone's start";
    ASSERT_EQ(out.samples.size(), 14 * perFrame * 2);
    // The reader asked for the spectrum in every frame, so an exact match with the clip shows that
    // reading ahead neither used up nor repeated samples.
    EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), data.begin()));
}

TEST_F(AudioEngineTest, SpectrumOfSilenceAndBadRequests) {
    // Filled with 1 so that the zeros checked below must have been written by the call.
    std::vector<float> spectrum(128, 1.0f);
    engine->runFrame();
    eng::AudioListener::getSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
    EXPECT_EQ(*std::max_element(spectrum.begin(), spectrum.end()), 0.0f);
    // For 0 bands the vector is empty and all_of holds by itself; that case only asks that the
    // call returns normally.
    for (std::size_t bands : {0u, 100u, 32u, 16384u}) {
        std::vector<float> odd(bands, 1.0f);
        eng::AudioListener::getSpectrumData(odd, 0, platform::SpectrumWindow::Hamming);
        EXPECT_TRUE(std::all_of(odd.begin(), odd.end(), [](float v) { return v == 0; })) << bands;
    }
    eng::AudioListener::getSpectrumData(spectrum, 2, platform::SpectrumWindow::Hamming);
    EXPECT_EQ(spectrum[0], 0.0f);
}

}  // namespace
