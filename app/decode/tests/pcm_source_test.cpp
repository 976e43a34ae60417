// The decoding input: formats, rates, channels, 16-bit conversion, bad files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "decoded_sample.h"
#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "pcm_source.h"
#include "sound_fixtures.h"

namespace {

// Every source here is opened for 44.1 kHz output, so input positions are recovered through the
// ratio of the two rates.
constexpr std::uint32_t kOut = 44100;
// Every scene's burst starts here; the onset test maps the first loud output sample back to this
// time.
constexpr double kOnsetSeconds = 2.0;

// Quiet noise with a loud 1 kHz burst starting at kOnsetSeconds.
std::vector<float> Scene(int rate, double seconds) {
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(seconds, rate), 30.0, 11);
    // The burst is mixed in at the sample index of kOnsetSeconds at this rate, e.g. 96000 at 48
    // kHz.
    testdata::MixAt(s, testdata::ToneBurst(0.3, 1000.0, 12000.0, rate, 0.0005),
                    testdata::SampleCount(kOnsetSeconds, rate));
    std::vector<float> f(s.size());
    // Int16-scale values are brought to full-scale floats, so 32768 maps to 1.0.
    for (std::size_t i = 0; i < s.size(); ++i) f[i] = s[i] / 32768.0f;
    return f;
}

// Reads 8192-frame blocks until ReadBlock gives 0, then rebuilds each little-endian byte pair into
// one int16, the reverse of ToPcm16Bytes.
std::vector<std::int16_t> DecodeAll(CPcmSource& source) {
    std::vector<std::int16_t> all;
    std::vector<unsigned char> block(8192 * 2);
    while (std::size_t n = source.ReadBlock(block.data(), 8192))
        for (std::size_t i = 0; i < n; ++i) all.push_back(std::int16_t(block[2 * i] | (block[2 * i + 1] << 8)));
    return all;
}

// First sample louder than `level`; size() when none.
std::size_t Onset(const std::vector<std::int16_t>& s, int level) {
    // The comparison is strict: a sample exactly at level does not count.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > level) return i;
    return s.size();
}

// soundChannel is where the scene is written among the file's channels, choice is what the source
// is asked to read, and the tolerance bounds how far the burst's mapped time may stray.
struct FormatCase {
    const char* name;
    int format;
    int rate;
    int channels;
    int soundChannel;
    ChannelChoice choice;
    double onsetToleranceMs;  // lossy codecs smear the attack
};

class DecodeFormats : public ::testing::TestWithParam<FormatCase> {};

// The same scene in every format: it decodes to the expected length at
// 44.1 kHz, and its burst maps back to the moment it has in the file.
TEST_P(DecodeFormats, BurstLandsAtItsTimeInTheInputsOwnFrames) {
    const FormatCase& c = GetParam();
    // The case is skipped rather than failed when this libsndfile build cannot write the format.
    if (!fixtures::CanWrite(c.format, c.rate, c.channels)) GTEST_SKIP() << "libsndfile cannot write " << c.name;
    fixtures::ScratchDir dir;
    const std::string path = dir.File(std::string("scene.") + c.name);
    const std::vector<float> scene = Scene(c.rate, 4.0);
    ASSERT_TRUE(
        fixtures::WriteSound(path, c.format, c.rate, c.channels, fixtures::Spread(scene, c.channels, c.soundChannel)));

    CPcmSource source;
    std::string reason;
    ASSERT_TRUE(source.Open(path, kOut, c.choice, reason)) << reason;
    // InputRate is the file's own rate, not the 44.1 kHz output rate.
    EXPECT_EQ(source.InputRate(), std::uint32_t(c.rate));
    const std::vector<std::int16_t> pcm = DecodeAll(source);
    // A file read whole to its end must not report damage.
    EXPECT_FALSE(source.Damaged()) << source.DamageReason();

    // Output length scales by 44100 over the input rate: 4 s at 48 kHz is 192000 frames in and
    // 176400 out. Two frames either way absorb the converter's rounding at the ends.
    const double expectedLength = double(scene.size()) * kOut / c.rate;
    EXPECT_NEAR(double(pcm.size()), expectedLength, 2.0);
    // OutputFrames totals every ReadBlock result, so it equals the decoded length.
    EXPECT_EQ(source.OutputFrames(), pcm.size());

    const std::size_t onset = Onset(pcm, 3000);
    ASSERT_LT(onset, pcm.size()) << "no burst decoded";
    // The onset is found in output frames. InputFrameAt maps it back to the file's frames, e.g.
    // output frame 88200 at 48 kHz maps to input frame 96000, which is 2.0 s.
    const double onsetInput = double(source.InputFrameAt(onset));
    EXPECT_NEAR(onsetInput / c.rate, kOnsetSeconds, c.onsetToleranceMs / 1000.0);
}

// Test names end in the case's name. The aiff case mixes three channels with sound in channel 2
// only, so its burst reaches a third of its level.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormats,
    ::testing::Values(FormatCase{"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0, ChannelChoice::Index(0), 0.5},
                      FormatCase{"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, 0, ChannelChoice::Index(0), 0.5},
                      FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1, ChannelChoice::Index(1), 0.5},
                      FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, 0, ChannelChoice::Index(0), 3.0},
                      FormatCase{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 1, 0, ChannelChoice::Index(0),
                                 3.0},
                      FormatCase{"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 0, ChannelChoice::Index(0), 1.0},
                      FormatCase{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 96000, 3, 2, ChannelChoice::Mix(), 1.0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// 44.1 kHz 16-bit in, 44.1 kHz 16-bit out: not one value changes.
TEST(PcmSource, SixteenBitAtTheSearchRateIsCopiedBitForBit) {
    fixtures::ScratchDir dir;
    testdata::Signal s = testdata::WhiteNoise(50000, 9000.0, 3);
    // Both extremes are set: read as floats and scaled back by 32768, they must return exactly as
    // 32767 and -32768.
    s[10] = 32767;
    s[11] = -32768;
    const std::vector<std::int16_t> pcm = testdata::ToPcm16(s);
    const std::string path = dir.File("in.wav");
    // The noise is written in channel 1 of a stereo file, so choosing channel 1 must pick it out
    // untouched.
    ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, fixtures::Spread(pcm, 2, 1)));
    CPcmSource source;
    std::string reason;
    ASSERT_TRUE(source.Open(path, kOut, ChannelChoice::Index(1), reason)) << reason;
    EXPECT_TRUE(source.File().IsPcm16Wav());
    // Equal rates leave the resampler copying, and ToPcm16 of k/32768 gives back k, so every
    // sample matches.
    EXPECT_EQ(DecodeAll(source), pcm);
}

// Output frame k stands for input frame k * inRate / 44100 in 64 bits:
// 26 hours of frames lie past 2^32 at most rates.
TEST(PcmSource, PositionsOfDaysLongInputs) {
    fixtures::ScratchDir dir;
    // 26 h is 93600 s, or 4127760000 output frames. Times 384000 that product is about 1.6e15, far
    // beyond 32 bits but well inside 64.
    const std::uint64_t seconds = 26 * 3600;
    for (const int rate : {8000, 48000, 384000}) {
        SCOPED_TRACE(rate);
        const std::string path = dir.File("in.wav");
        // The positions asked for lie far past this one-second file's end, so only the mapping of
        // rates is tested, not decoded audio.
        ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
                                         std::vector<float>(std::size_t(rate), 0.0f)));
        CPcmSource source;
        std::string reason;
        ASSERT_TRUE(source.Open(path, kOut, ChannelChoice::Index(0), reason)) << reason;
        // At 48000 Hz, for example, the expected input frame is 93600 * 48000 = 4492800000.
        EXPECT_EQ(source.InputFrameAt(seconds * kOut), seconds * std::uint64_t(rate));
    }
}

// Between whole input frames the position is rounded to the nearest (a
// half up), not cut: a find's time is the input frame nearest its end.
TEST(PcmSource, PositionsRoundToTheNearestInputFrame) {
    fixtures::ScratchDir dir;
    const struct {
        int rate;
        std::uint64_t output;
        std::uint64_t input;
    } rows[] = {
        {48000, 1, 1},  // 1.088
        {48000, 7, 8},  // 7.619
        {22050, 1, 1},  // 0.5: a half goes up
        {22050, 3, 2},  // 1.5
        {8000, 2, 0},   // 0.363
        {8000, 5, 1},   // 0.907
        {44100, 12345, 12345},
    };
    // 22050 is exactly half of 44100, so odd output frames land on halves and show which way
    // rounding goes.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, output frame " + std::to_string(row.output));
        const std::string path = dir.File("in" + std::to_string(row.rate) + ".wav");
        ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, row.rate, 1,
                                         std::vector<float>(std::size_t(row.rate), 0.0f)));
        CPcmSource source;
        std::string reason;
        ASSERT_TRUE(source.Open(path, kOut, ChannelChoice::Index(0), reason)) << reason;
        EXPECT_EQ(source.InputFrameAt(row.output), row.input);
    }
}

// Float input: scaled by 32768, rounded to nearest (ties to even), clipped.
TEST(PcmSource, FloatSamplesAreRoundedAndClipped) {
    fixtures::ScratchDir dir;
    // The inputs cover clipping above and below full scale, values that scale onto exact halves
    // where ties go to even, plain fractions, and NaN.
    const std::vector<float> in = {1.5f,
                                   -1.5f,
                                   0.99999f,
                                   -1.0f,
                                   0.5f / 32768,
                                   1.5f / 32768,
                                   2.5f / 32768,
                                   -2.5f / 32768,
                                   1.2f / 32768,
                                   -1.7f / 32768,
                                   std::numeric_limits<float>::quiet_NaN()};
    // Traced through ToPcm16: 0.99999 gives 32767.67, clipped to 32767 before rounding. The halves
    // 0.5, 1.5, 2.5 and -2.5 give 0, 2, 2 and -2. 1.2 gives 1, -1.7 gives -2, and NaN gives 0.
    const std::vector<std::int16_t> expected = {32767, -32768, 32767, -32768, 0, 2, 2, -2, 1, -2, 0};
    std::vector<float> padded(44100, 0.0f);  // libsndfile wants whole files; the tail is silence
    std::copy(in.begin(), in.end(), padded.begin());
    const std::string path = dir.File("float.wav");
    ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, padded));
    CPcmSource source;
    std::string reason;
    ASSERT_TRUE(source.Open(path, kOut, ChannelChoice::Index(0), reason)) << reason;
    std::vector<std::int16_t> out = DecodeAll(source);
    // Only the leading samples are compared; the rest is the silent padding.
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
}

// Sound only in channel 1: channel 0 is silence, mix is half as loud.
TEST(PcmSource, ChannelChoicePicksOrMixes) {
    fixtures::ScratchDir dir;
    const std::string path = dir.File("stereo.flac");
    // A constant 20000 lets any single frame stand for the whole file.
    const std::vector<std::int16_t> mono(44100, 20000);
    ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, fixtures::Spread(mono, 2, 1)));
    // Mix averages the two channels: (0 + 20000) / 2 = 10000.
    const struct {
        ChannelChoice choice;
        std::int16_t value;
    } rows[] = {{ChannelChoice::Index(0), 0}, {ChannelChoice::Index(1), 20000}, {ChannelChoice::Mix(), 10000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(ChannelChoiceText(row.choice));
        CPcmSource source;
        std::string reason;
        ASSERT_TRUE(source.Open(path, kOut, row.choice, reason)) << reason;
        const std::vector<std::int16_t> pcm = DecodeAll(source);
        ASSERT_EQ(pcm.size(), mono.size());
        EXPECT_EQ(pcm[100], row.value);
        EXPECT_EQ(pcm[44000], row.value);
    }
    CPcmSource source;
    std::string reason;
    // Channels count from 0, so a stereo file has no channel 2, and Open refuses it with the count
    // spelled out.
    EXPECT_FALSE(source.Open(path, kOut, ChannelChoice::Index(2), reason));
    EXPECT_EQ(reason, "has 2 channels, no channel 2");
}

// What cannot be searched says why at open; damage shows after reading.
TEST(PcmSource, BadFilesAreRefusedOrReportedDamaged) {
    fixtures::ScratchDir dir;
    const std::vector<float> scene = Scene(48000, 4.0);
    const std::string flac = dir.File("good.flac");
    ASSERT_TRUE(fixtures::WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, scene));
    // The cut copy keeps its header, so it opens and is found damaged only when decoding stops
    // short.
    ASSERT_TRUE(fixtures::Truncate(flac, dir.File("cut.flac"), 60000));

    const std::string low = dir.File("low.wav"), high = dir.File("high.wav"), empty = dir.File("empty.wav");
    // 4000 Hz and 400000 Hz lie just outside the accepted 8000..384000 Hz range, one on each side.
    ASSERT_TRUE(fixtures::WriteSound(low, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, std::vector<float>(4000)));
    ASSERT_TRUE(fixtures::WriteSound(high, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 400000, 1, std::vector<float>(4000)));
    // Zero frames, in WAV and in an empty Ogg stream, are refused at open rather than read as
    // empty.
    ASSERT_TRUE(fixtures::WriteSound(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {}));
    const std::string emptyOgg = dir.File("empty.ogg");
    ASSERT_TRUE(fixtures::WriteSound(emptyOgg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, {}));
    // Vorbis headers cut or damaged (their second page runs from byte 58 to
    // about 3.6 kB): libsndfile leaks on these, so they are refused before
    // it opens them (the leak check of the sanitizer build tells).
    const std::string ogg = dir.File("good.ogg");
    ASSERT_TRUE(fixtures::WriteSound(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, scene));
    // 1000 bytes ends inside the second header page, so the input runs out after the first header
    // and the probe says Cut.
    ASSERT_TRUE(fixtures::Truncate(ogg, dir.File("headers_cut.ogg"), 1000));
    std::ifstream good(ogg, std::ios::binary);
    testdata::Bytes damaged((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
    ASSERT_GT(damaged.size(), 1000u);
    // One flipped bit inside that page makes the probe say Damaged rather than Cut.
    damaged[1000] ^= 0x10;
    ASSERT_TRUE(testdata::SaveBytes(dir.File("headers_damaged.ogg"), damaged));
    tWAVEFORMATEX noChannels = testdata::Pcm16Format(1, 44100);
    // A fmt chunk with no channels is refused by libsndfile itself, so its own words follow
    // "cannot be read: ".
    noChannels.nChannels = 0;
    ASSERT_TRUE(testdata::WavBuilder().Fmt(noChannels).DataHeader(1000).Zeros(1000).Save(dir.File("nochan.wav")));
    // A real MP3 frame header, then noise where the audio should be.
    testdata::Bytes mp3 = {0xFF, 0xFB, 0x90, 0x64};
    testdata::Xorshift rng(5);
    // The 0xFF 0xFB start is a frame sync, so the file goes the MPEG way and is refused at open.
    for (int i = 0; i < 20000; ++i) mp3.push_back(static_cast<unsigned char>(rng.Next()));
    ASSERT_TRUE(testdata::SaveBytes(dir.File("garbage.mp3"), mp3));

    const struct {
        const char* file;
        const char* reasonPart;  // at open; null: opens, then reads as damaged
    } rows[] = {
        {"missing.wav", "cannot be read: "},
        {"low.wav", "sample rate 4000 Hz, outside 8000..384000 Hz"},
        {"high.wav", "sample rate 400000 Hz, outside 8000..384000 Hz"},
        {"empty.wav", "holds no audio (0 frames)"},
        {"empty.ogg", "holds no audio (0 frames)"},
        {"headers_cut.ogg", "cannot be decoded: Ogg Vorbis cut within its headers"},
        {"headers_damaged.ogg", "cannot be decoded: Ogg Vorbis with damaged headers"},
        {"nochan.wav", "cannot be read: "},
        {"garbage.mp3", "cannot be decoded: "},
        {"cut.flac", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        CPcmSource source;
        std::string reason;
        // Channel 0 exists in every file that opens, so only the file decides the outcome.
        const bool opened = source.Open(dir.File(row.file), kOut, ChannelChoice::Index(0), reason);
        if (row.reasonPart) {
            EXPECT_FALSE(opened);
            EXPECT_NE(reason.find(row.reasonPart), std::string::npos) << reason;
            continue;
        }
        ASSERT_TRUE(opened) << reason;
        const std::vector<std::int16_t> pcm = DecodeAll(source);
        EXPECT_TRUE(source.Damaged());
        EXPECT_FALSE(source.DamageReason().empty());
        // What came before the damage is kept, and the stop is placed.
        EXPECT_GT(pcm.size(), 0u);
        // The scene had 4 s at 48 kHz, 192000 frames, and the mapped stop must fall before that.
        EXPECT_LT(source.InputFrameAt(source.OutputFrames()), scene.size());
        // Decoding on a thread of its own: the same, and the damage seen.
        CPcmSource ahead;
        // The last argument turns on decodeAhead, the CReadAhead ring of decoded chunks.
        ASSERT_TRUE(ahead.Open(dir.File(row.file), kOut, ChannelChoice::Index(0), reason, true)) << reason;
        // Both paths must give the same samples and the same damage reason, so reading ahead
        // changes only when decoding happens.
        EXPECT_EQ(DecodeAll(ahead), pcm);
        EXPECT_TRUE(ahead.Damaged());
        EXPECT_EQ(ahead.DamageReason(), source.DamageReason());
    }
}

// DecodeSample accepts 1 to 10 seconds inclusive, measured in the file's own frames at its own
// rate.
TEST(DecodedSample, AdmitsOneToTenSecondsOfTheFilesOwnFrames) {
    fixtures::ScratchDir dir;
    const struct {
        double seconds;
        int rate;
        const char* reasonPart;  // null: learnt
    } rows[] = {{0.99, 48000, "shorter than one second"},
                {1.0, 48000, nullptr},
                {3.0, 22050, nullptr},
                {10.0, 8000, nullptr},
                {10.01, 48000, "longer than 10 seconds"}};
    // 0.99 s and 10.01 s fall just outside the range; 1.0 s and 10.0 s land on its limits.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        const std::string path = dir.File("s.flac");
        const std::vector<float> tone(testdata::SampleCount(row.seconds, row.rate), 0.1f);
        ASSERT_TRUE(fixtures::WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, row.rate, 1, tone));
        DecodedSample sample;
        std::string reason;
        const bool ok = DecodeSample(path, kOut, ChannelChoice::Index(0), sample, reason);
        if (row.reasonPart) {
            EXPECT_FALSE(ok);
            EXPECT_NE(reason.find(row.reasonPart), std::string::npos) << reason;
        } else {
            ASSERT_TRUE(ok) << reason;
            // The bytes hold 16-bit output, so half their count is frames: 3 s at 22050 Hz becomes
            // 132300 frames at 44.1 kHz.
            EXPECT_NEAR(double(sample.bytes.size()) / 2, row.seconds * kOut, 2.0);
            // inputFrames counts the file's frames at its own rate, e.g. 80000 for 10 s at 8 kHz.
            EXPECT_EQ(sample.inputFrames, tone.size());
        }
    }
}

}  // namespace
