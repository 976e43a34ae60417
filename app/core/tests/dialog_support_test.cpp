// The core parts a window needs around the searches: the tone search on
// the search job with a stop, the check of a sample when it is chosen, and the
// level of a block for an overview of the input.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core_test_support.h"
#include "harkling_testdata/wav_writer.h"
#include "block_level.h"
#include "pcm_clip.h"
#include "progress_scale.h"
#include "recording_description.h"
#include "sample_check.h"
#include "sound_fixtures.h"

#include <sndfile.h>

using namespace coretest;

namespace {

// Builds quiet white noise with the DTMF code 5695 dialled one second before the end, so a stopped
// search of a long input has not reached it yet.
testdata::Signal DialledInput(double seconds) {
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(seconds, 44100), 30.0, 3);
    testdata::MixAt(s, testdata::DtmfDial("5695", 0.06, 0.02, 6000.0, 44100),
                    testdata::SampleCount(seconds - 1.0, 44100));
    return s;
}

// A tone search on the job: an InputInfo with its range before the first
// progress, progress to the end of the range, and one ToneDone, last.
TEST(SearchJob, RunsAToneSearchToTheEndOnItsWorker) {
    TempDir dir;
    ToneSearchRequest request;
    request.inputPath = dir.Mono("in.wav", DialledInput(4.0));
    RecordingSink sink;
    CSearchJob job(sink);
    // Start returns the tag that every message of this search carries.
    const SearchTag tag = job.Start(request);
    // Wait returns once the search has ended, so the recorded messages are complete and IsRunning
    // is false afterwards.
    job.Wait();
    const std::vector<Message> messages = sink.Messages();
    // Expects at least the InputInfo, one progress report and the ToneDone.
    ASSERT_GE(messages.size(), 3u);
    ASSERT_EQ(messages.front().kind, Message::Input);
    ASSERT_EQ(messages.back().kind, Message::ToneDone);
    for (const Message& m : messages) EXPECT_EQ(m.tag, tag);
    const ToneSearchResult& result = messages.back().tone;
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_FALSE(result.stopped);
    ASSERT_EQ(result.detections.size(), 1u);
    EXPECT_EQ(result.detections[0].code, "5695");
    EXPECT_EQ(messages.front().input.dataBytes, result.dataBytes);
    EXPECT_EQ(messages.front().input.bytesPerSecond, 2u * 44100);
    // The last progress report gives the whole data length, which must equal the result's byte
    // count.
    EXPECT_EQ(messages[messages.size() - 2].kind, Message::Progress);
    EXPECT_EQ(messages[messages.size() - 2].position, result.dataBytes);
    EXPECT_EQ(sink.OfKind(Message::ToneDone).size(), 1u);
    EXPECT_FALSE(job.IsRunning());
}

TEST(SearchJob, StopEndsARunningToneSearchWithOneDone) {
    TempDir dir;
    ToneSearchRequest request;
    request.inputPath = dir.Mono("long.wav", DialledInput(60.0));
    RecordingSink sink;
    CSearchJob job(sink);
    // The first progress report past 0 holds the worker until Stop has been
    // asked (a 20 ms head start; the rest of the minute of input is the margin).
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    bool runningAtDone = true;
    sink.onMessage = [&](const Message& m) {
        // The exchange lets only the first report past 0 hold the worker; every later report
        // passes straight through.
        if (m.kind == Message::Progress && m.position > 0 && !held.exchange(true)) {
            while (!released.load()) std::this_thread::yield();
        }
        // Records whether the job still counts as running while its ToneDone is posted; the test
        // expects it not to.
        if (m.kind == Message::ToneDone) runningAtDone = job.IsRunning();
    };
    // After starting, the test waits until the worker is parked, so StopSearch is asked in
    // mid-search rather than before the search begins.
    const SearchTag first = job.Start(request);
    while (!held.load()) std::this_thread::yield();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
    });
    // The checks below expect the single ToneDone to be recorded once this returns, after the
    // release thread has freed the parked worker.
    job.StopSearch();
    release.join();
    const auto done = sink.OfKind(Message::ToneDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].tag, first);
    EXPECT_FALSE(runningAtDone);
    EXPECT_TRUE(done[0].tone.ok);
    EXPECT_TRUE(done[0].tone.stopped);
    EXPECT_TRUE(done[0].tone.detections.empty());  // the code is near the end

    // A new start gets a new tag; a sound search on the same job too.
    sink.onMessage = nullptr;
    // Tags rise with each Start: a tone search, and then a sound search on the same job, both get
    // tags past first.
    EXPECT_GT(job.Start(request), first);
    job.StopSearch();
    EXPECT_GT(job.Start(SoundSearchRequest(request.inputPath)), first + 1);
    job.Wait();
    // The sound search on the job ends with a Done, not a ToneDone.
    EXPECT_EQ(sink.Messages().back().kind, Message::Done);
}

TEST(SampleCheck, SaysWhyASampleCannotBeUsed) {
    TempDir dir;
    const std::string good = dir.Mono("good.wav", Motif(2.0, 5));
    // 1.002 s opens as over a second but keeps under 1000 ms once the margin is taken off, so it
    // fails at learning, not at opening.
    const std::string shortish = dir.Mono("short.wav", Motif(1.002, 5));  // opens, but learns under 1000 ms
    const std::string tiny = dir.Mono("tiny.wav", Motif(0.5, 5));
    // A 48 kHz WAV is decoded and accepted rather than refused.
    ASSERT_TRUE(testdata::WriteWav16(dir.Path("48k.wav"), testdata::ToPcm16(Motif(2.0, 5)), 1, 48000));
    struct Row {
        const char* name;
        std::string path;
        bool usable;
        const char* reason;
    } rows[] = {
        {"good", good, true, "OK"},
        {"kept under a second", shortish, false, "too short to learn"},
        {"under a second", tiny, false, "one second"},
        {"48 kHz (decoded)", dir.Path("48k.wav"), true, "OK"},
        {"missing", dir.Path("missing.wav"), false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row, usable or not, must come with a reason.
        const SampleCheck check = CheckSample(r.path);
        EXPECT_EQ(check.usable, r.usable) << check.reason;
        // The missing row's empty expected text is found in any reason, so for that row only the
        // next check, a non-empty reason, has force.
        EXPECT_NE(check.reason.find(r.reason), std::string::npos) << check.reason;
        EXPECT_FALSE(check.reason.empty());
    }
    EXPECT_NEAR(CheckSample(good).seconds, 2.0, 0.001);
}

TEST(ProgressScale, AnyRangeFitsAnIntAndEndsOnTheLastStep) {
    const struct {
        const char* what;
        std::uint64_t range;
        int steps;  // exact for ranges within int
    } rows[] = {
        {"unknown length", 0, 0},
        {"one unit", 1, 1},
        {"largest int", std::uint64_t(INT_MAX), INT_MAX},
        {"one past int (2 GiB WAV)", std::uint64_t(INT_MAX) + 1, 1 << 30},
        {"24 hours at 48 kHz", 24ull * 3600 * 48000, -1},
        {"48 hours of 384 kHz 8-channel 32-bit WAV", 48ull * 3600 * 384000 * 32, -1},
        {"largest range", UINT64_MAX, INT_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CProgressScale scale(row.range);
        // Rows with steps -1 have no exact count; they are checked only by the half-resolution
        // bound and the end and monotonic checks.
        if (row.steps >= 0) EXPECT_EQ(scale.Steps(), row.steps);
        // Big ranges keep at least half of int's resolution.
        if (row.range > std::uint64_t(INT_MAX)) EXPECT_GT(scale.Steps(), INT_MAX / 2);
        EXPECT_EQ(scale.StepAt(0), 0);
        EXPECT_EQ(scale.StepAt(row.range), scale.Steps());  // full at the end
        // Skipped for UINT64_MAX, where range + 1 would wrap to 0; for the other rows, a position
        // a quarter past the end must still show the last step.
        if (row.range < UINT64_MAX)                         // held past an estimated end
            EXPECT_EQ(scale.StepAt(row.range + 1 + row.range / 4), scale.Steps());
        // Halfway shows about half, and the steps never go back.
        EXPECT_NEAR(double(scale.StepAt(row.range / 2)), scale.Steps() / 2.0, 1.0);
        int last = 0;
        for (int k = 0; k <= 64; ++k) {
            // Positions step by range / 64, which is 0 for ranges under 64, so those rows only
            // check that step 0 repeats without going back.
            const int step = scale.StepAt(row.range / 64 * std::uint64_t(k));
            EXPECT_GE(step, last);
            last = step;
        }
    }
}

// What a file is, and why a search refuses it: once libsndfile knows the
// file its reason alone stands (not the WAV reader's "expected 44100 Hz"),
// for a sample and an input alike.
TEST(RecordingDescription, SaysWhatAFileIsBesideWhyItIsRefused) {
    fixtures::ScratchDir dir;
    // Three seconds of white noise are converted once, and each row writes a prefix of it.
    const std::vector<float> noise = [] {
        std::vector<float> v;
        // Scales from 16-bit units to floats by 1/32768.
        for (float x : testdata::WhiteNoise(44100 * 3, 3000.0, 9)) v.push_back(x / 32768.0f);
        return v;
    }();
    // first(n) takes the first n values, counted as interleaved samples for stereo.
    auto first = [&](std::size_t n) { return std::vector<float>(noise.begin(), noise.begin() + long(n)); };
    // 8000 samples at 4000 Hz give the first row's 2.00 s; 72000 stereo frames at 48 kHz give 1.50
    // s; 75 s of silence at 8 kHz shows as 00:01:15.
    ASSERT_TRUE(fixtures::WriteSound(dir.File("low.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, first(8000)));
    ASSERT_TRUE(
        fixtures::WriteSound(dir.File("st.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, first(72000 * 2)));
    ASSERT_TRUE(fixtures::WriteSound(dir.File("phone.wav"), SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1,
                                     std::vector<float>(8000 * 75, 0.0f)));
    // 300 bytes of 'a' carry no RIFF header, so the row expects both the WAV reader and libsndfile
    // to fail.
    ASSERT_TRUE(testdata::SaveBytes(dir.File("text.wav"), testdata::Bytes(300, 'a')));
    const struct {
        const char* file;
        const char* what;     // DescribeRecording
        const char* refusal;  // part of the sample's and the input's reason; null: not refused for its format
    } rows[] = {
        {"low.wav", "WAV Signed 16 bit PCM, 4000 Hz, 1 channel, 2.00 s",
         "WAV Signed 16 bit PCM, sample rate 4000 Hz, outside 8000..384000 Hz"},
        {"st.flac", "FLAC Signed 24 bit PCM, 48000 Hz, 2 channels, 1.50 s", nullptr},
        {"phone.wav", "WAV U-Law, 8000 Hz, 1 channel, 00:01:15", nullptr},
        {"text.wav", "", "not a RIFF/WAVE file; libsndfile: cannot be read: "},
        {"missing.flac", "", "cannot open"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = dir.File(row.file);
        EXPECT_EQ(DescribeRecording(path), row.what);
        // Files with no refusal for their format are only described.
        if (!row.refusal) continue;
        const SampleCheck check = CheckSample(path);
        EXPECT_FALSE(check.usable);
        EXPECT_NE(check.reason.find(row.refusal), std::string::npos) << check.reason;
        ToneSearchRequest request;
        request.inputPath = path;
        // The same file used as a tone search input must be refused with the same words.
        const ToneSearchResult input = RunToneSearch(request);
        EXPECT_FALSE(input.ok);
        EXPECT_NE(input.reason.find(row.refusal), std::string::npos) << input.reason;
        for (const std::string& reason : {check.reason, input.reason})
            EXPECT_EQ(reason.find("expected 44100"), std::string::npos) << reason;
    }
}

TEST(BlockPeak, LargestMagnitudeOfAnyChannelScaledToFullScale) {
    struct Row {
        const char* name;
        std::vector<std::int16_t> samples;
        float peak;
    } rows[] = {
        {"empty", {}, 0.0f},
        {"silence", {0, 0, 0, 0}, 0.0f},
        {"positive", {100, -50, 16384, 3}, 0.5f},
        {"negative full scale", {5, -32768, 32767, 0}, 1.0f},
        {"last sample", {0, 0, 0, -8192}, 0.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Samples are packed as little-endian 16-bit bytes; the peak is the largest magnitude over
        // 32768, so -32768 gives 1.0, 16384 gives 0.5 and -8192 gives 0.25.
        const auto bytes = testdata::Pcm16Bytes(r.samples);
        EXPECT_FLOAT_EQ(BlockPeak(bytes.data(), bytes.size()), r.peak);
    }
    const std::vector<unsigned char> odd = {0x00, 0x40, 0xFF};  // a trailing odd byte is ignored
    // 0x00, 0x40 read little-endian is 16384, half of full scale.
    EXPECT_FLOAT_EQ(BlockPeak(odd.data(), odd.size()), 0.5f);
    // The peak in any lane of a vectorised pass and in the scalar tail.
    for (std::size_t at = 0; at < 41; ++at) {
        // A 41-sample block leaves a tail after whole vectors; odd positions hold -32768 and
        // expect 1.0, even positions hold -16384 and expect 0.5.
        std::vector<std::int16_t> block(41, 3);
        block[at] = std::int16_t(at % 2 ? -32768 : -16384);
        const auto bytes = testdata::Pcm16Bytes(block);
        EXPECT_FLOAT_EQ(BlockPeak(bytes.data(), bytes.size()), at % 2 ? 1.0f : 0.5f) << "at " << at;
    }
}

}  // namespace

namespace {

// 2 s stereo whose frame k holds left k % 30000 and right that less
// twice k % 1000: the mix is left less k % 1000, and positions read back.
std::int16_t Left(std::size_t k) { return std::int16_t(k % 30000); }
// Right stays within int16: at most 29999 less 1998.
std::int16_t Right(std::size_t k) { return std::int16_t(k % 30000 - 2 * (k % 1000)); }

std::vector<std::int16_t> CountingStereo(std::size_t frames) {
    // Interleaved: left at index 2k, right at 2k + 1.
    std::vector<std::int16_t> pcm(2 * frames);
    for (std::size_t k = 0; k < frames; ++k) {
        pcm[2 * k] = Left(k);
        pcm[2 * k + 1] = Right(k);
    }
    return pcm;
}

TEST(PcmClip, StretchesOfTheChosenChannelHeldToTheRecordingsEnds) {
    // Two seconds of counting stereo at 44.1 kHz and two at 48 kHz; the FLAC holds the same 48 kHz
    // frames.
    TempDir dir;
    const std::vector<std::int16_t> at44 = CountingStereo(88200), at48 = CountingStereo(96000);
    const std::string wav = dir.Path("stereo.wav"), wav48 = dir.Path("stereo48.wav"), flac = dir.Path("stereo.flac");
    ASSERT_TRUE(testdata::WriteWav16(wav, at44, 2, 44100));
    ASSERT_TRUE(testdata::WriteWav16(wav48, at48, 2, 48000));
    ASSERT_TRUE(fixtures::WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, fixtures::Float(at48)));
    // The expected mix equals the mean of the two channels, left less k % 1000, with no rounding
    // because they differ by an even amount.
    const auto mix = [](std::size_t k) { return std::int16_t(Left(k) - std::int16_t(k % 1000)); };
    struct Row {
        const char* name;
        std::string path;
        ChannelChoice channel;
        double from, to;
        std::uint32_t rate;
        std::size_t firstFrame, frames;
        std::int16_t (*value)(std::size_t);
    } rows[] = {
        {"WAV inside", wav, ChannelChoice::Index(0), 0.5, 1.0, 44100, 22050, 22050, Left},
        {"WAV before the start", wav, ChannelChoice::Index(0), -0.5, 0.25, 44100, 0, 11025, Left},
        {"WAV past the end", wav, ChannelChoice::Index(0), 1.5, 9.0, 44100, 66150, 22050, Left},
        {"WAV all of it", wav, ChannelChoice::Index(0), 0.0, 1e300, 44100, 0, 88200, Left},
        {"WAV empty", wav, ChannelChoice::Index(0), 1.0, 0.5, 44100, 44100, 0, Left},
        {"WAV right", wav, ChannelChoice::Index(1), 0.5, 1.0, 44100, 22050, 22050, Right},
        {"WAV mix", wav, ChannelChoice::Mix(), 0.5, 1.0, 44100, 22050, 22050, nullptr},
        {"48 kHz WAV right", wav48, ChannelChoice::Index(1), 1.25, 1.5, 48000, 60000, 12000, Right},
        {"FLAC left", flac, ChannelChoice::Index(0), 0.5, 0.75, 48000, 24000, 12000, Left},
        {"FLAC right past the end", flac, ChannelChoice::Index(1), 1.75, 3.0, 48000, 84000, 12000, Right},
    };
    // In frames: 0.5 to 1.0 s at 44.1 kHz is 22050 to 44100; -0.5 s is held to frame 0; 1.5 to 9.0
    // s stops at frame 88200, giving 22050 frames; an end before the start gives none at the start
    // frame; 1.25 s at 48 kHz is frame 60000.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PcmClip clip;
        std::string reason;
        ASSERT_TRUE(ReadPcmClip(r.path, r.channel, r.from, r.to, clip, reason)) << reason;
        EXPECT_EQ(clip.channels, 1u);
        EXPECT_EQ(clip.sampleRate, r.rate);
        // The clip is one 16-bit channel, so it holds two bytes per frame.
        ASSERT_EQ(clip.bytes.size(), r.frames * 2);
        EXPECT_DOUBLE_EQ(clip.startSeconds, double(r.firstFrame) / r.rate);
        std::size_t wrong = 0;
        for (std::size_t f = 0; f < r.frames; ++f) {
            // Each sample is read little-endian and compared with the value that frame firstFrame
            // + f should hold.
            const auto v = std::int16_t(clip.bytes[2 * f] | clip.bytes[2 * f + 1] << 8);
            const std::size_t k = r.firstFrame + f;
            // A null value function marks the mix row.
            wrong += v != (r.value ? r.value(k) : mix(k));
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(PcmClip, RefusesWhatNoReaderTakes) {
    TempDir dir;
    const std::string wav = dir.Path("stereo.wav");
    ASSERT_TRUE(testdata::WriteWav16(wav, CountingStereo(44100), 2, 44100));
    const struct {
        std::string path;
        ChannelChoice channel;
        const char* words;
    } rows[] = {
        {dir.Path("missing.wav"), ChannelChoice::Index(0), "cannot open"},
        {wav, ChannelChoice::Index(2), "no channel 2"},
    };
    for (const auto& r : rows) {
        PcmClip clip;
        std::string reason;
        // Channel 2 of a stereo file lies past its last index, which is 1.
        EXPECT_FALSE(ReadPcmClip(r.path, r.channel, 0.0, 1.0, clip, reason));
        EXPECT_NE(reason.find(r.words), std::string::npos) << reason;
    }
}

// A clip of compressed sound starts where decoding from the start would
// have it: the seek lands on the exact frame.
TEST(PcmClip, AnMp3StretchIsTheSameFramesAsTheWholeDecoded) {
    const int format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    // Skipped where this libsndfile build cannot write MP3 at 48 kHz stereo.
    if (!fixtures::CanWrite(format, 48000, 2)) GTEST_SKIP() << "libsndfile cannot write MP3 here";
    TempDir dir;
    const std::string mp3 = dir.Path("tones.mp3");
    std::vector<float> sound(2 * 3 * 48000);
    for (std::size_t k = 0; k < sound.size() / 2; ++k) {
        // Three seconds of interleaved sines: two slow sines on the left, one on the right.
        sound[2 * k] = float(0.3 * std::sin(k * 0.031) + 0.2 * std::sin(k * 0.0027));
        sound[2 * k + 1] = float(0.4 * std::sin(k * 0.05));
    }
    ASSERT_TRUE(fixtures::WriteSound(mp3, format, 48000, 2, sound));
    PcmClip whole, part;
    std::string reason;
    // Reading to 1e9 s takes the recording to its end.
    ASSERT_TRUE(ReadPcmClip(mp3, ChannelChoice::Index(0), 0.0, 1e9, whole, reason)) << reason;
    ASSERT_TRUE(ReadPcmClip(mp3, ChannelChoice::Index(0), 1.5, 2.0, part, reason)) << reason;
    EXPECT_EQ(part.sampleRate, 48000u);
    EXPECT_DOUBLE_EQ(part.startSeconds, 1.5);
    // 1.5 to 2.0 s at 48 kHz is 24000 frames, which must match the whole decode from frame 72000
    // (1.5 × 48000).
    ASSERT_EQ(part.bytes.size(), std::size_t(24000 * 2));
    // The whole decode must reach at least frame 96000 (2.0 s) for the comparison below to stay
    // inside it.
    ASSERT_GE(whole.bytes.size(), std::size_t(96000 * 2));
    EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), whole.bytes.begin() + 72000 * 2));
}

}  // namespace
