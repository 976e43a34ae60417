// harkling-cli on decoded inputs, end to end: recordings written at test
// time through libsndfile (FLAC, other rates, channels, mu-law), searched by
// the built program and compared with the 44.1 kHz 16-bit WAV road.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "core_test_support.h"
#include "sound_fixtures.h"

using namespace coretest;

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// A csv row of a sound search (no commas in the test's paths).
struct Find {
    unsigned seconds = 0;
    double endSeconds = 0.0;
    std::uint64_t endSample = 0;
    std::string sample;
    unsigned rate = 0;
};

std::vector<Find> SoundRows(const std::string& csv) {
    std::vector<Find> finds;
    std::stringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate");
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() != 10) {
            ADD_FAILURE() << line;
            continue;
        }
        finds.push_back(
            {unsigned(std::stoul(f[1])), std::stod(f[3]), std::stoull(f[4]), f[8], unsigned(std::stoul(f[9]))});
    }
    return finds;
}

class DecodedInputTest : public ::testing::Test {
protected:
    CliRun Cli(const std::vector<std::string>& args) { return RunCli(args, dir.Path("stdout"), dir.Path("stderr")); }

    // The scene as a `rate` Hz recording in `format`, the sound in channel
    // `channel` of `channels` (all of them when channel < 0).
    std::string Write(const std::string& name, int format, int rate, int channels, int channel) {
        const std::vector<float> mono = fixtures::Resampled(fixtures::Float(testdata::ToPcm16(scene)), 44100, rate);
        std::vector<float> frames = fixtures::Spread(mono, channels, channel < 0 ? 0 : channel);
        if (channel < 0)
            for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = mono[i / std::size_t(channels)];
        const std::string path = dir.Path(name);
        EXPECT_TRUE(fixtures::WriteSound(path, format, rate, channels, frames)) << name;
        return path;
    }

    TempDir dir;
    testdata::Signal motif = Motif(3.0, 5);
    std::string sample = dir.Mono("motif.wav", motif);
    // The motif ends at 4 s and at 14 s.
    testdata::Signal scene = Scene(16.0, motif, {1.0, 11.0});
};

// The same content through the decoder gives the WAV road's finds: the same
// samples, times within one 8192-frame block, end_sample in the file's own
// frames at the `rate` the row names. The channel choice picks the channel.
TEST_F(DecodedInputTest, SameFindsAsTheWavRoad) {
    const CliRun wav = Cli({"search", "-f", "csv", dir.Mono("in.wav", scene), sample});
    ASSERT_EQ(wav.status, 0) << wav.err;
    const std::vector<Find> reference = SoundRows(wav.out);
    ASSERT_EQ(reference.size(), 2u) << wav.out;
    EXPECT_EQ(reference[0].rate, 44100u);

    const int flac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    const struct {
        const char* name;
        int format, rate, channels, soundIn;
        const char* channel;
        bool found;
    } rows[] = {
        {"48k 24-bit stereo FLAC", flac24, 48000, 2, -1, "0", true},
        {"sound in channel 1, --channel 1", flac24, 48000, 2, 1, "1", true},
        {"sound in channel 1, --channel 0", flac24, 48000, 2, 1, "0", false},
        {"22.05k 16-bit WAV, mixed", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 3, 2, "mix", true},
    };
    const double block = 8192.0 / 44100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = Write("input.rec", row.format, row.rate, row.channels, row.soundIn);
        const CliRun run = Cli({"search", "-f", "csv", "--channel", row.channel, input, sample});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Find> finds = SoundRows(run.out);
        if (!row.found) {
            EXPECT_TRUE(finds.empty()) << run.out;
            continue;
        }
        ASSERT_EQ(finds.size(), reference.size()) << run.out;
        for (std::size_t i = 0; i < finds.size(); ++i) {
            EXPECT_EQ(finds[i].sample, sample);
            EXPECT_EQ(finds[i].rate, unsigned(row.rate));
            EXPECT_NEAR(finds[i].endSeconds, reference[i].endSeconds, block);
            EXPECT_NEAR(double(finds[i].endSample) / row.rate, finds[i].endSeconds, 1e-6);
            EXPECT_LE(std::abs(int(finds[i].seconds) - int(reference[i].seconds)), 1);
        }
    }
}

// An 8 kHz mu-law telephone recording with a dialled code: tones finds it,
// at its time in the file's own frames.
TEST_F(DecodedInputTest, TonesInAMuLawTelephoneRecording) {
    const double rate = 8000;
    testdata::Signal call = testdata::WhiteNoise(testdata::SampleCount(6.0, rate), 300.0, 9);
    const testdata::Signal dial = testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, rate);
    testdata::MixAt(call, dial, testdata::SampleCount(2.0, rate));
    const std::string input = dir.Path("call.wav");
    ASSERT_TRUE(
        fixtures::WriteSound(input, SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, fixtures::Float(testdata::ToPcm16(call))));
    const CliRun run = Cli({"tones", "-f", "csv", input});
    ASSERT_EQ(run.status, 0) << run.err;
    std::stringstream rows(run.out);
    std::string header, row, more;
    std::getline(rows, header);
    ASSERT_TRUE(std::getline(rows, row)) << run.out;
    EXPECT_FALSE(std::getline(rows, more)) << run.out;
    const std::vector<std::string> f = Fields(row);
    ASSERT_EQ(f.size(), 10u) << row;
    EXPECT_EQ(f[0], "code");
    EXPECT_EQ(f[7], "5695");
    EXPECT_EQ(f[9], "8000");
    // The code completes with its last key, within the dial's span.
    const double end = 2.0 + double(dial.size()) / rate;
    EXPECT_GT(std::stod(f[3]), end - 0.2) << row;
    EXPECT_LT(std::stod(f[3]), end + 0.1) << row;
    EXPECT_EQ(std::stoull(f[5]), std::uint64_t(std::stod(f[3]) * rate + 0.5)) << row;
}

// Raven draws a selection on the channel its table names: the channel
// heard, counted from 1, so a find in the second channel shows where it was
// heard; a mix and a mono file (whatever was asked) name the first.
TEST_F(DecodedInputTest, RavenChannelIsTheChannelHeard) {
    const auto channels = [](const std::string& table) {
        std::vector<std::string> column;
        std::stringstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::stringstream row(line);
            std::string field;
            for (int i = 0; i < 3; ++i) std::getline(row, field, '\t');
            column.push_back(field);
        }
        return column;
    };
    const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    const struct {
        const char* name;
        int channels, soundIn;
        const char* channel;
        const char* column;
    } rows[] = {
        {"stereo, --channel 1", 2, 1, "1", "2"},
        {"stereo, mix", 2, -1, "mix", "1"},
        {"mono, --channel 1", 1, 0, "1", "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = Write("input.flac", flac, 48000, row.channels, row.soundIn);
        const CliRun run = Cli({"search", "-f", "raven", "--channel", row.channel, input, sample});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(channels(run.out), std::vector<std::string>(2, row.column)) << run.out;
    }

    // A code dialled on the second channel of a stereo call.
    testdata::Signal call = testdata::WhiteNoise(testdata::SampleCount(4.0, 8000), 300.0, 9);
    testdata::MixAt(call, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 8000), testdata::SampleCount(1.0, 8000));
    const std::string stereo = dir.Path("call.flac");
    ASSERT_TRUE(fixtures::WriteSound(stereo, flac, 8000, 2, fixtures::Spread(testdata::ToPcm16(call), 2, 1)));
    const CliRun tones = Cli({"tones", "-f", "raven", "--channel", "1", stereo});
    ASSERT_EQ(tones.status, 0) << tones.err;
    EXPECT_EQ(channels(tones.out), std::vector<std::string>{"2"}) << tones.out;
}

// A FLAC cut off part-way: what was found before the cut is printed, a
// warning names the time where reading stopped, and the exit status says
// the input was not read to its end, for one input and in a batch, also
// when a resumed batch skips it.
TEST_F(DecodedInputTest, DamagedFlacKeepsItsFindsAndSaysSo) {
    const std::string whole = Write("whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0);
    std::ifstream in(whole, std::ios::binary | std::ios::ate);
    const std::string cut = dir.Path("cut.flac");
    ASSERT_TRUE(fixtures::Truncate(whole, cut, std::size_t(in.tellg()) * 6 / 10));  // about 9.6 s of 16

    const CliRun one = Cli({"search", cut, sample});
    EXPECT_EQ(one.status, 4) << one.err;
    EXPECT_EQ(one.out, "00:00:04      " + sample + "\n");
    const std::string warning = "warning: " + cut + ": reading stopped at 00:00:0";
    EXPECT_EQ(one.err.rfind(warning, 0), 0u) << one.err;

    const CliRun tones = Cli({"tones", cut});
    EXPECT_EQ(tones.status, 4) << tones.err;
    EXPECT_EQ(tones.err.rfind(warning, 0), 0u) << tones.err;
    // plot (like tune) still draws what was read.
    const std::string svg = dir.Path("cut.svg");
    const CliRun plot = Cli({"plot", "-o", svg, cut, sample});
    EXPECT_EQ(plot.status, 4) << plot.err;
    EXPECT_EQ(plot.err.rfind(warning, 0), 0u) << plot.err;
    EXPECT_NE(Slurp(svg).find("<svg"), std::string::npos);

    const std::string good = dir.Mono("good.wav", scene);
    const CliRun batch = Cli({"search", "-o", dir.Path("out"), "--resume", cut, good, "--samples", sample});
    EXPECT_EQ(batch.status, 4) << batch.err;
    EXPECT_NE(batch.err.find("summary: inputs 2, searched 2, skipped 0, refused 0, incomplete 1,"), std::string::npos)
        << batch.err;
    EXPECT_EQ(Slurp(dir.Path("out") + cut + ".txt"), one.out);
    const CliRun resumed = Cli({"search", "-o", dir.Path("out"), "--resume", cut, good, "--samples", sample});
    EXPECT_EQ(resumed.status, 4) << resumed.err;
    EXPECT_NE(resumed.err.find(warning), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("searched 0, skipped 2, refused 0, incomplete 1,"), std::string::npos) << resumed.err;

    // A refusal weighs more than an incomplete input.
    const CliRun refused = Cli({"search", cut, dir.Path("missing.wav"), "--samples", sample});
    EXPECT_EQ(refused.status, 3) << refused.err;
}

// A recording cut short reads to the cut without a decoder error in every
// container; whatever road reads it, a cut input or sample says so and the
// run ends with status 4, the finds before the cut kept.
TEST_F(DecodedInputTest, CutRecordingsSaySoOnEveryRoad) {
    struct Format {
        const char* name;
        int format;
    };
    const Format formats[] = {
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},    {"16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string whole = Write(std::string("whole-") + f.name, f.format, 44100, 1, 0);
        std::ifstream in(whole, std::ios::binary | std::ios::ate);
        const std::string cut = dir.Path(f.name);
        ASSERT_TRUE(fixtures::Truncate(whole, cut, std::size_t(in.tellg()) * 6 / 10));  // about 9.6 s of 16

        const CliRun input = Cli({"search", cut, sample});
        EXPECT_EQ(input.status, 4) << input.err;
        EXPECT_EQ(input.out, "00:00:04      " + sample + "\n");
        EXPECT_EQ(input.err.rfind("warning: " + cut + ": ", 0), 0u) << input.err;

        // As a sample: 9.6 s of 16 is still too long for one, so only its
        // first 6 s are kept before it is cut.
        const std::string shortWhole = dir.Path(std::string("short-") + f.name);
        std::vector<float> head = fixtures::Float(testdata::ToPcm16(motif));
        ASSERT_TRUE(fixtures::WriteSound(shortWhole, f.format, 44100, 1, head));
        std::ifstream shortIn(shortWhole, std::ios::binary | std::ios::ate);
        const std::string shortCut = dir.Path(std::string("short-cut-") + f.name);
        ASSERT_TRUE(fixtures::Truncate(shortWhole, shortCut, std::size_t(shortIn.tellg()) * 9 / 10));
        const CliRun asSample = Cli({"search", dir.Mono("in.wav", scene), shortCut, sample});
        EXPECT_EQ(asSample.status, 4) << asSample.err;
        EXPECT_EQ(asSample.err.rfind("warning: " + shortCut + ": ", 0), 0u) << asSample.err;
    }
}

// A damaged MP3: the decoder's own complaints stay away from the user; the
// one line on stderr is ours, naming the file and where reading stopped,
// and so is the reason for one cut before its first frame.
TEST_F(DecodedInputTest, DamagedMp3SaysOnlyOurWords) {
    const std::string whole = Write("whole.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0);
    std::string bytes = Slurp(whole);
    ASSERT_GT(bytes.size(), 40000u);
    for (std::size_t i = bytes.size() / 4; i < bytes.size() / 2; i += 97) bytes[i] = char(~bytes[i]);
    const std::string damaged = dir.Path("damaged.mp3"), stub = dir.Path("stub.mp3");
    std::ofstream(damaged, std::ios::binary) << bytes;
    std::ofstream(stub, std::ios::binary) << bytes.substr(0, 700);

    const CliRun run = Cli({"search", damaged, sample});
    EXPECT_EQ(run.status, 4) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("warning: " + damaged + ": reading stopped at ", 0), 0u) << run.err;

    const CliRun cut = Cli({"search", stub, sample});
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_EQ(cut.err.rfind(stub + ": ", 0), 0u) << cut.err;
    EXPECT_EQ(cut.err.find('\n'), cut.err.size() - 1) << cut.err;
    EXPECT_EQ(cut.err.find("does not exist"), std::string::npos) << cut.err;
}

}  // namespace
