/*
 * Decodes MP3 tones generated for each test and checks the result by length, pitch and level, with
 * ffmpeg's output for the same file as the reference. Further tests cover input with no audio in
 * it, a file cut in half, and output formats outside the accepted range. Files are made in a
 * scratch directory, so the cases share no state.
 */
#include "platform/AudioDecoder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::decodeAudioFile;
using platform::MediaError;

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct DecodeCase {
    const char* name;
    int fileRate, fileChannels;
    int outRate, outChannels;
    double seconds;
};

class AudioDecoderFormats : public testing::TestWithParam<DecodeCase> {};

TEST_P(AudioDecoderFormats, DecodesToTheRequestedRateAndLength) {
    const DecodeCase c = GetParam();
    tooltest::ScratchDir dir;
    const auto mp3 = mediatest::makeToneMp3(dir.path() / "tone.mp3", 440, c.seconds, c.fileRate, c.fileChannels);

    const platform::DecodedAudio audio = decodeAudioFile(mp3, c.outRate, c.outChannels);

    EXPECT_EQ(audio.sampleRate, c.outRate);
    EXPECT_EQ(audio.channels, c.outChannels);
    // Samples are interleaved, so the total must be a whole number of frames.
    EXPECT_EQ(audio.samples.size() % static_cast<std::size_t>(c.outChannels), 0u);
    // The encoder's delay and padding are taken out by the demuxer; a frame of MP3 slack is allowed.
    EXPECT_NEAR(static_cast<double>(audio.frames()) / c.outRate, c.seconds, 1152.0 / c.fileRate);
    EXPECT_EQ(audio.skippedPackets, 0);

    // The tone survives the conversion: 440 Hz gives 880 zero crossings a second, in every channel.
    for (int ch = 0; ch < c.outChannels; ++ch) {
        int crossings = 0;
        for (std::int64_t i = 1; i < audio.frames(); ++i) {
            const float a = audio.samples[static_cast<std::size_t>((i - 1) * c.outChannels + ch)];
            const float b = audio.samples[static_cast<std::size_t>(i * c.outChannels + ch)];
            // Zero counts as positive, so a sample of exactly 0 between a negative and a positive
            // one gives one crossing, not two.
            crossings += (a < 0) != (b < 0);
        }
        // Dividing by the length makes one tolerance fit every case: for 3 s, 2640 crossings are
        // expected and 2610 to 2670 pass.
        EXPECT_NEAR(crossings / c.seconds, 880, 10) << "channel " << ch;
    }
    // Level and length agree with ffmpeg's own decoding and conversion of the same file.
    const auto reference = mediatest::decodeWithFfmpeg(mp3, c.outRate, c.outChannels);
    EXPECT_NEAR(static_cast<double>(audio.samples.size()), static_cast<double>(reference.size()), 64.0 * c.outChannels);
    const double level = mediatest::rms(reference, 0, reference.size());
    // Crossings say nothing about loudness, so a wrong gain in resampling or channel mixing would
    // show up only here, as more than 2% off the reference.
    EXPECT_NEAR(mediatest::rms(audio.samples, 0, audio.samples.size()), level, 0.02 * level);
}

// The cases cover no conversion, mono to stereo with the rate going down and going up, and stereo
// to mono at an unchanged rate.
INSTANTIATE_TEST_SUITE_P(Mp3, AudioDecoderFormats,
                         testing::Values(DecodeCase{"stereo44k_to_stereo44k", 44100, 2, 44100, 2, 3.0},
                                         DecodeCase{"mono48k_to_stereo44k", 48000, 1, 44100, 2, 2.5},
                                         DecodeCase{"mono22k_to_stereo48k", 22050, 1, 48000, 2, 2.0},
                                         DecodeCase{"stereo44k_to_mono44k", 44100, 2, 44100, 1, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadFileCase {
    const char* name;
    std::string bytes;  // empty name below means: no file at all
    // Decides whether the file is written; bytes cannot, as "missing" and "empty" both hold none.
    bool create;
};

class AudioDecoderRejects : public testing::TestWithParam<BadFileCase> {};

TEST_P(AudioDecoderRejects, FilesWithoutDecodableAudio) {
    const BadFileCase c = GetParam();
    tooltest::ScratchDir dir;
    const auto file = dir.path() / "song.mp3";
    if (c.create) tooltest::writeFile(file, c.bytes);
    EXPECT_THROW(decodeAudioFile(file, 44100, 2), MediaError);
}

// Every case uses the path song.mp3, so the extension cannot give the bad content away.
INSTANTIATE_TEST_SUITE_P(
    Mp3, AudioDecoderRejects,
    testing::Values(BadFileCase{"missing", "", false}, BadFileCase{"empty", "", true},
                    BadFileCase{"text", std::string(4000, 'x') + "not an mp3 at all", true},
                    BadFileCase{"png_signature", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\0'), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioDecoder, TruncatedFileGivesWhatItHolds) {
    tooltest::ScratchDir dir;
    const auto mp3 = mediatest::makeToneMp3(dir.path() / "tone.mp3", 440, 4.0, 44100, 2);
    const auto full = fs::file_size(mp3);
    // Half the bytes of a 4 s tone should give about 2 s. The cut may fall inside an MP3 frame,
    // and the decoder must still return what came before it instead of throwing.
    fs::resize_file(mp3, full / 2);
    const auto audio = decodeAudioFile(mp3, 44100, 2);
    EXPECT_NEAR(static_cast<double>(audio.frames()) / 44100, 2.0, 0.2);
}

TEST(AudioDecoder, RefusesFormatsOutOfRange) {
    // No x.mp3 is made here, so the arguments have to be refused before the file is opened.
    EXPECT_THROW(decodeAudioFile("x.mp3", 44100, 0), std::invalid_argument);
    EXPECT_THROW(decodeAudioFile("x.mp3", 100, 2), std::invalid_argument);
}

}  // namespace
