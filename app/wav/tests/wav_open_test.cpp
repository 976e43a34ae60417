// The openers over generated files: format checks, chunk walking, duration
// limits and hostile files, one table row per case.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "harkling_testdata/wav_writer.h"
#include "temp_dir.h"
#include "wav_open.h"

using testdata::Bytes;
using testdata::Pcm16Format;
using testdata::WavBuilder;

namespace {

// Picks which opener a table row goes through: OpenSampleFile into a CSoundFileStream, or
// OpenInputFile into a RiffFile.
enum class Opener { Sample, Input };

// The record a caller hands in, with only the rate and the bit depth set and the rest zeroed;
// refused rows compare the record afterwards against a copy of this, byte for byte.
tWAVEFORMATEX Expected() {
    tWAVEFORMATEX f{};
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    return f;
}

// One channel of 16-bit PCM at 44100 Hz, so frames are 2 bytes and one second is 88200 bytes, the
// unit in which the mono duration limits below are written.
tWAVEFORMATEX Mono() { return Pcm16Format(1, 44100); }

// The record is taken by value, so the caller's copy stays as it was and only the returned one
// carries the change.
tWAVEFORMATEX With(tWAVEFORMATEX f, const std::function<void(tWAVEFORMATEX&)>& change) {
    change(f);
    return f;
}

// Canonical file: 16-byte fmt chunk, then `size` bytes of data.
Bytes Canonical(std::uint32_t size, const tWAVEFORMATEX& f = Mono()) {
    // With a 16-byte fmt body the data starts at 12 (RIFF header) + 8 + 16 (fmt chunk) + 8 (data
    // header) = 44, the offset most accepted rows expect.
    return WavBuilder().Fmt(f).DataHeader(size).Zeros(size).Build();
}

// A data chunk header claiming `size` bytes, but only a short body.
Bytes Claiming(std::uint32_t size, const tWAVEFORMATEX& f = Mono()) {
    // The body is always 64 bytes, whatever `size` says; Whole relies on that number when it adds
    // the rest as a hole.
    return WavBuilder().Fmt(f).DataHeader(size).Zeros(64).Build();
}

// The test requires the opener to be open exactly when `size` is nonzero, so that field serves
// both as the expected result and as the accepted or refused verdict.
struct OpenCase {
    const char* name;
    Opener opener;
    Bytes file;
    std::uint32_t size;  // expected result; 0 = refused
    WavFault fault;
    const char* text;          // expected reason, or nullptr to skip the check
    // Compared with Seek(0) for the sample opener and with Tell() for the input opener, both of
    // which should land on the first data byte.
    std::int64_t dataOffset;   // checked when accepted
    std::uint64_t holeAt = 0;  // with holeBytes: zeros inserted at this offset
    std::uint64_t holeBytes = 0;
    // Checked on every row, so the empty default also asserts that no warning was produced.
    const char* warning = "";  // expected on success
};

// Sizes as big as the limits, with the data really there (a hole of zeros).
OpenCase Whole(OpenCase c) {
    // The hole starts right after the 64-byte Claiming body and fills the data up to the claimed
    // size. For input_two_hours that is 635040000 − 64 = 635039936 zero bytes. A refused row has a
    // size of 0 and gets no hole.
    c.holeAt = c.file.size();
    c.holeBytes = c.size ? c.size - 64 : 0;
    return c;
}

// Limits follow the byte rate: one second is 88200 mono bytes, ten seconds for the sample opener
// is 882000, and two hours for the input opener is 88200 × 7200 = 635040000. Stereo doubles each
// of these.
std::vector<OpenCase> Cases() {
    const auto S = Opener::Sample;
    const auto I = Opener::Input;
    // Two channels make 4-byte frames and a byte rate of 176400, so the stereo rows test against
    // their own limits.
    const tWAVEFORMATEX stereo = Pcm16Format(2, 44100);
    // A fmt chunk of 14 bytes followed by a chunk whose first bytes happen
    // to read as wBitsPerSample 16: accepted if the size were not checked.
    Bytes fmt14 = WavBuilder()
                      .Fmt(Mono(), 14)
                      .Raw({16, 0, 'x', 'y', 4, 0, 0, 0, 0, 0, 0, 0})
                      .DataHeader(88200)
                      .Zeros(88200)
                      .Build();
    // Expected data offsets are header sums. An 18-byte fmt gives 46, and a 17-byte fmt is padded
    // to 18 and also gives 46. A 26-byte LIST adds 8 + 26 = 34. A 5-byte JUNK is padded to 6 and,
    // with its header, adds 14, and an empty bext adds 8. Three empty chunks add 24. A 3-byte LIST
    // is padded to 4 and adds 12.
    return {
        {"canonical_44_byte_header", S, Canonical(88200), 88200, WavFault::None, "", 44},
        {"fmt_18_bytes", S, WavBuilder().Fmt(Mono(), 18).DataHeader(88200).Zeros(88200).Build(), 88200, WavFault::None,
         "", 46},
        {"fmt_20_bytes", S, WavBuilder().Fmt(Mono(), 20).DataHeader(88200).Zeros(88200).Build(), 0, WavFault::FmtSize,
         "fmt chunk size 20, expected 16 or 18", 0},
        {"fmt_40_bytes", I, WavBuilder().Fmt(Mono(), 40).DataHeader(88200).Zeros(88200).Build(), 0, WavFault::FmtSize,
         "fmt chunk size 40, expected 16 or 18", 0},
        // Named before any field borrowed from the next chunk is looked at.
        {"fmt_14_bytes", S, fmt14, 0, WavFault::FmtSize, "fmt chunk size 14, expected 16 or 18", 0},
        {"fmt_14_bytes_before_junk", S,
         WavBuilder().Fmt(Mono(), 14).Chunk("JUNK", Bytes(8, 'x')).DataHeader(88200).Zeros(88200).Build(), 0,
         WavFault::FmtSize, "fmt chunk size 14, expected 16 or 18", 0},
        {"fmt_17_bytes_padded", S, WavBuilder().Fmt(Mono(), 17).DataHeader(88200).Zeros(88200).Build(), 88200,
         WavFault::None, "", 46},
        {"list_between_fmt_and_data", S,
         WavBuilder().Fmt(Mono()).Chunk("LIST", Bytes(26, 'i')).DataHeader(88200).Zeros(88200).Build(), 88200,
         WavFault::None, "", 44 + 34},
        {"chunks_before_fmt", I,
         WavBuilder().Chunk("JUNK", Bytes(5, 1)).Chunk("bext", {}).Fmt(Mono()).DataHeader(88200).Zeros(88200).Build(),
         88200, WavFault::None, "", 44 + 14 + 8},
        {"data_before_fmt", S,
         WavBuilder().DataHeader(88200).Zeros(88200).Fmt(Mono()).Chunk("LIST", Bytes(4, 0)).Build(), 0,
         WavFault::NoDataChunk, "no data chunk after fmt", 0},
        {"no_fmt_chunk", S, WavBuilder().DataHeader(88200).Zeros(88200).Build(), 0, WavFault::NoFmtChunk,
         "no fmt chunk", 0},
        // Duration limits, mono: A = 88200.
        {"sample_one_second", S, Canonical(88200), 88200, WavFault::None, "", 44},
        {"sample_below_one_second", S, Canonical(88199), 0, WavFault::TooShort,
         "data chunk of 88199 bytes, shorter than one second (88200 bytes)", 0},
        {"sample_ten_seconds", S, Canonical(882000), 882000, WavFault::None, "", 44},
        {"sample_above_ten_seconds", S, Canonical(882001), 0, WavFault::TooLong,
         "data chunk of 882001 bytes, longer than ten seconds (882000 bytes)", 0},
        {"input_below_one_second", I, Canonical(88199), 0, WavFault::TooShort, nullptr, 0},
        Whole({"input_two_hours", I, Claiming(635040000), 635040000, WavFault::None, "", 44}),
        [] {
            // The claim is one byte over two hours, and the bytes are really there too, so TooLong
            // follows from the data present and not only from the header's number.
            OpenCase c{"input_above_two_hours",
                       I,
                       Claiming(635040001),
                       0,
                       WavFault::TooLong,
                       "data chunk of 635040001 bytes, longer than two hours (635040000 bytes)",
                       0};
            // Whole cannot size this hole, because it reads c.size, which is 0 on a refused row;
            // the claimed count minus the 64-byte body is used instead.
            c.holeAt = c.file.size();
            c.holeBytes = 635040001 - 64;
            return c;
        }(),
        // Stereo passes; its limits follow its own byte rate (176400).
        {"stereo_one_second", S, Canonical(176400, stereo), 176400, WavFault::None, "", 44},
        {"stereo_below_one_second", S, Canonical(176399, stereo), 0, WavFault::TooShort, nullptr, 0},
        Whole({"stereo_ten_seconds", S, Claiming(1764000, stereo), 1764000, WavFault::None, "", 44}),
        {"stereo_above_ten_seconds", S, Canonical(1764001, stereo), 0, WavFault::TooLong, nullptr, 0},
        // A data chunk that claims more than the file holds: what is there
        // counts, for the limits too, with a warning.
        {"sample_cut_off", S, WavBuilder().Fmt(Mono()).DataHeader(441000).Zeros(100000).Build(), 100000, WavFault::None,
         "", 44, 0, 0, "the file ends before its data chunk does"},
        {"sample_cut_off_below_one_second", S, Claiming(300000), 0, WavFault::TooShort,
         "64 bytes of data present (the data chunk says 300000), shorter than one second (88200 bytes)", 0},
        {"input_streamed_data_size", I,
         WavBuilder().Fmt(Mono()).DataHeader(0xFFFFFFFFu).Zeros(176400).RiffSize(0).Build(), 176400, WavFault::None, "",
         44, 0, 0, "the file ends before its data chunk does"},
        {"sample_streamed_data_size_too_long", S,
         WavBuilder().Fmt(Mono()).DataHeader(0xFFFFFFFFu).Zeros(882002).Build(), 0, WavFault::TooLong,
         "882002 bytes of data present (the data chunk says 4294967295), longer than ten seconds (882000 bytes)", 0},
        // The byte rate must be the frames': a lie would move the limits.
        {"byte_rate_1", I, Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; })), 0,
         WavFault::ByteRate, "byte rate 1, expected 88200 (44100 Hz of 2-byte frames)", 0},
        {"byte_rate_all_ones", S,
         Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.nAvgBytesPerSec = 0xFFFFFFFFu; })), 0,
         WavFault::ByteRate, "byte rate 4294967295, expected 88200 (44100 Hz of 2-byte frames)", 0},
        Whole({"channels_64", I, Claiming(88200 * 64, Pcm16Format(64, 44100)), 88200 * 64, WavFault::None, "", 44}),
        {"channels_65", I, Canonical(88200, Pcm16Format(65, 44100)), 0, WavFault::TooManyChannels,
         "channel count 65, at most 64 are read", 0},
        {"channels_32767", I, Canonical(88200, Pcm16Format(32767, 44100)), 0, WavFault::TooManyChannels, nullptr, 0},
        // Sample stream offsets are 31-bit: data behind 2 GiB of other chunks.
        [] {
            // A JUNK header claiming 0x80000000 bytes follows the fmt chunk. Its body is
            // 2147483648 zeros, so the data header sits at 44 + 2147483648 and the data at
            // 2147483700, past the largest int offset, 2147483647. RiffSize(0) is the streaming
            // form that riff_size_0_streaming shows is accepted.
            OpenCase c{
                "sample_data_beyond_stream_range",
                S,
                WavBuilder().Fmt(Mono()).Header("JUNK", 0x80000000u).DataHeader(88200).Zeros(88200).RiffSize(0).Build(),
                0,
                WavFault::TooLarge,
                "sample data at byte 2147483700, beyond the 2 GiB a sample stream addresses",
                0};
            // The hole begins at 44, right behind the JUNK header, and fills exactly the body it
            // claims.
            c.holeAt = 44;
            c.holeBytes = 0x80000000u;
            return c;
        }(),
        // Format checks.
        {"rate_48000", S, Canonical(96000, Pcm16Format(1, 48000)), 0, WavFault::SampleRate,
         "sample rate 48000 Hz, expected 44100 Hz", 0},
        {"bits_8", I,
         Canonical(44100, With(Mono(),
                               [](tWAVEFORMATEX& f) {
                                   // Block alignment and byte rate are set to match 1-byte mono
                                   // frames at 44100 bytes a second, so only the bit depth is left
                                   // to be refused.
                                   f.wBitsPerSample = 8;
                                   f.nBlockAlign = 1;
                                   f.nAvgBytesPerSec = 44100;
                               })),
         0, WavFault::BitsPerSample, "16 bits per sample expected, file has 8", 0},
        {"float_tag_3", S, Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.wFormatTag = 3; })), 0,
         WavFault::FormatTag, "format tag 3 (floating point), only integer PCM (1) is read", 0},
        {"zero_channels", S, Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.nChannels = 0; })), 0,
         WavFault::NoChannels, "channel count 0", 0},
        {"extensible_tag", S, Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.wFormatTag = 0xFFFE; })), 0,
         WavFault::FormatTag, "format tag 65534 (extensible), only integer PCM (1) is read", 0},
        {"block_align_6_stereo", I, Canonical(264600, With(stereo, [](tWAVEFORMATEX& f) { f.nBlockAlign = 6; })), 0,
         WavFault::BlockAlign, "block alignment 6 does not match 2 channels of 16 bits", 0},
        {"block_align_0", I, Canonical(88200, With(Mono(), [](tWAVEFORMATEX& f) { f.nBlockAlign = 0; })), 0,
         WavFault::BlockAlign, nullptr, 0},
        {"zero_byte_rate", S, Canonical(0, With(Mono(), [](tWAVEFORMATEX& f) { f.nAvgBytesPerSec = 0; })), 0,
         WavFault::ByteRate, "byte rate 0, expected 88200 (44100 Hz of 2-byte frames)", 0},
        // Hostile files.
        {"empty_file", S, {}, 0, WavFault::EmptyFile, "empty file", 0},
        {"riff_header_cut", S, Bytes{'R', 'I', 'F', 'F', 1}, 0, WavFault::Truncated,
         "file of 5 bytes ends inside its RIFF header", 0},
        {"text_file", I, Bytes(100, 'a'), 0, WavFault::NotRiffWave, "not a RIFF/WAVE file", 0},
        // Only the start is looked at: no walk over what follows.
        {"zeros", I, Bytes(4096, 0), 0, WavFault::NotRiffWave, "not a RIFF/WAVE file", 0},
        {"riff_behind_another_chunk", S,
         [] {
             // A complete WAV file follows a 10-byte chunk; since only the file's start is read,
             // it is still not recognised as RIFF/WAVE.
             Bytes b = Bytes{'J', 'U', 'N', 'K', 2, 0, 0, 0, 0, 0};
             Bytes w = Canonical(88200);
             b.insert(b.end(), w.begin(), w.end());
             return b;
         }(),
         0, WavFault::NotRiffWave, "not a RIFF/WAVE file", 0},
        {"zeros_after_fmt", I, WavBuilder().Fmt(Mono()).Zeros(100000).Build(), 0, WavFault::NoDataChunk,
         "no data chunk after fmt: no chunk header at byte 36", 0},
        {"chunks_beyond_count", I,
         [] {
             // There are 5000 empty chunks between fmt and data, more than the 4096 the walk
             // visits, so a data chunk that is really present is still not reached.
             WavBuilder b;
             b.Fmt(Mono());
             for (int i = 0; i < 5000; ++i) b.Chunk("JUNK", {});
             return b.DataHeader(88200).Zeros(88200).Build();
         }(),
         0, WavFault::NoDataChunk, "no data chunk after fmt within the first 4096 chunks", 0},
        {"riff_of_other_form", S,
         [] {
             // Bytes 8 to 11, after "RIFF" and its size, hold the form type; replacing it keeps a
             // RIFF file that is not WAVE.
             Bytes b = Canonical(88200);
             std::memcpy(&b[8], "AVI ", 4);
             return b;
         }(),
         0, WavFault::NotRiffWave, nullptr, 0},
        {"fmt_body_cut", S,
         [] {
             // Cutting to 30 bytes keeps the RIFF header (12), the fmt header (8) and 10 body
             // bytes. The message counts them against 18, the record length the opener reads even
             // from a 16-byte chunk.
             Bytes b = Canonical(0);
             b.resize(12 + 8 + 10);
             return b;
         }(),
         0, WavFault::ShortFmt, "fmt chunk cut short: 10 of 18 bytes", 0},
        {"data_header_cut", S,
         [] {
             // The fmt chunk ends at 36, so 41 bytes leave 5 of the data header's 8 and the file
             // ends inside a header, which is reported as Truncated.
             Bytes b = Canonical(0);
             b.resize(36 + 5);
             return b;
         }(),
         0, WavFault::Truncated, "file ends inside a chunk header", 0},
        {"fmt_is_last_chunk", S,
         [] {
             // Ending exactly at the end of the fmt chunk is a clean end of the list, so it is
             // reported as a missing data chunk and not as a truncation.
             Bytes b = Canonical(0);
             b.resize(36);
             return b;
         }(),
         0, WavFault::NoDataChunk, "no data chunk after fmt", 0},
        {"fmt_18_bytes_cut_at_16", S,
         [] {
             // An 18-byte fmt chunk with only 16 body bytes is refused as cut short, though 16 on
             // its own would be an accepted size.
             Bytes b = WavBuilder().Fmt(Mono(), 18).Build();
             b.resize(36);
             return b;
         }(),
         0, WavFault::ShortFmt, "fmt chunk cut short: 16 of 18 bytes", 0},
        {"zero_size_chunks_skipped", S,
         WavBuilder()
             .Chunk("JUNK", {})
             .Fmt(Mono())
             .Chunk("LIST", {})
             .Chunk("fact", {})
             .DataHeader(88200)
             .Zeros(88200)
             .Build(),
         88200, WavFault::None, "", 44 + 8 + 16},
        {"odd_chunk_padded", S,
         WavBuilder().Fmt(Mono()).Chunk("LIST", Bytes(3, 7)).DataHeader(88200).Zeros(88200).Build(), 88200,
         WavFault::None, "", 44 + 12},
        {"odd_chunk_without_pad", S,
         WavBuilder().Fmt(Mono()).Chunk("LIST", Bytes(3, 7), false).DataHeader(88200).Zeros(88200).Build(), 0,
         WavFault::NoDataChunk, "no data chunk after fmt: no chunk header at byte 48", 0},
        {"chunk_size_past_end_of_file", S,
         WavBuilder().Fmt(Mono()).Header("LIST", 0xFFFFFFFFu).DataHeader(88200).Zeros(88200).Build(), 0,
         WavFault::NoDataChunk, nullptr, 0},
        {"riff_size_too_small", S, WavBuilder().Fmt(Mono()).DataHeader(88200).Zeros(88200).RiffSize(4).Build(), 0,
         WavFault::NoFmtChunk, "no fmt chunk within the RIFF size of 4 bytes", 0},
        {"riff_size_3", S, WavBuilder().Fmt(Mono()).DataHeader(88200).Zeros(88200).RiffSize(3).Build(), 0,
         WavFault::RiffSize, "RIFF size 3, too small for its form type", 0},
        {"riff_size_0_streaming", S, WavBuilder().Fmt(Mono()).DataHeader(88200).Zeros(88200).RiffSize(0).Build(), 88200,
         WavFault::None, "", 44},
        {"riff_size_unknown_streaming", S,
         WavBuilder().Fmt(Mono()).DataHeader(88200).Zeros(88200).RiffSize(0xFFFFFFFFu).Build(), 88200, WavFault::None,
         "", 44},
        {"riff_ends_before_data", S, WavBuilder().Fmt(Mono()).DataHeader(88200).Zeros(88200).RiffSize(4 + 24).Build(),
         0, WavFault::NoDataChunk, nullptr, 0},
    };
}

// Googletest finds this printer by lookup; printing only the name keeps failure messages from
// dumping a row's file bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

// Each row writes its file, runs one opener with a fresh error record, and checks the size, fault,
// reason, warning, open state and data position.
TEST_P(OpenTable, ResultReasonAndPosition) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("f.wav");
    // Most rows have holeBytes 0, so nothing is inserted and the file is written as built.
    ASSERT_TRUE(testdata::SaveWithHole(path, c.file, c.holeAt, c.holeBytes));

    tWAVEFORMATEX format = Expected();
    const tWAVEFORMATEX before = format;
    WavOpenError error;
    // No row expects EmptyPath, so an opener that never sets the fault fails the fault check even
    // on success, where None is expected.
    error.fault = WavFault::EmptyPath;  // must be overwritten
    std::uint32_t size = 0;
    // -2 is neither an offset nor the -1 that Seek returns on failure, so a position that was
    // never read cannot pass.
    std::int64_t position = -2;
    bool open = false;
    if (c.opener == Opener::Sample) {
        CSoundFileStream stream;
        size = OpenSampleFile(path, stream, format, &error);
        open = stream.IsOpen();
        // A refused open must leave a stream of length 0, as a stream that never had a file has.
        EXPECT_EQ(stream.GetLength(), open ? int(c.size) : 0);
        // Seek returns the absolute file offset, so Seek(0) reports where data byte 0 lies in the
        // file.
        if (open) position = stream.Seek(0);
    } else {
        std::unique_ptr<RiffFile> file;
        size = OpenInputFile(path, file, format, &error);
        open = file != nullptr;
        // The input opener is expected to leave the file positioned at the first data byte.
        if (open) position = file->Tell();
    }
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(error.fault, c.fault);
    if (c.text) { EXPECT_EQ(error.text, c.text); }
    EXPECT_EQ(error.warning, c.warning);
    EXPECT_EQ(open, c.size != 0);
    if (c.size != 0) {
        EXPECT_EQ(position, c.dataOffset);
        EXPECT_EQ(format.nSamplesPerSec, 44100u);
        EXPECT_NE(format.nChannels, 0);  // the file's record replaced the caller's
    } else {
        // On refusal the caller's record must be unchanged; it is compared against the copy taken
        // before the call.
        EXPECT_EQ(std::memcmp(&format, &before, sizeof format), 0) << "format changed on failure";
    }
}

// Rows are named by their `name` field, so each name must be unique and made of letters, digits
// and underscores for googletest to accept it.
INSTANTIATE_TEST_SUITE_P(Files, OpenTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// The record is 18 bytes while the fmt chunk holds 16, so cbSize takes the next two file bytes,
// the "da" of "data", read little-endian as 'd' | 'a' << 8.
TEST(OpenSampleFile, CopiesTheFileFormatRecordAndClearsCbSizeOverrun) {
    TempDir dir;
    const std::string path = dir.File("s.wav");
    ASSERT_TRUE(testdata::SaveBytes(path, Canonical(176400, Pcm16Format(2, 44100))));
    tWAVEFORMATEX format = Expected();
    CSoundFileStream stream;
    ASSERT_EQ(OpenSampleFile(path, stream, format), 176400u);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    // A 16-byte fmt chunk lends "da" of the data header to cbSize.
    EXPECT_EQ(format.cbSize, 'd' | 'a' << 8);
}

// Each row goes through both openers and expects the same fault. Opening a FIFO with no writer for
// reading blocks, so the fifo row also checks that the opener returns without waiting.
TEST(Openers, FileSystemFailures) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string path;
        WavFault fault;
        std::string text;
    } rows[] = {
        {"empty_path", "", WavFault::EmptyPath, "no file name"},
        {"missing", dir.File("missing.wav"), WavFault::CannotOpen, "cannot open: No such file or directory"},
        {"directory", dir.Path(), WavFault::IsDirectory, "is a directory"},
        {"fifo_without_writer", fifo, WavFault::NotRegularFile, "not a regular file"},
    };
    // The reason text is checked only after the sample opener; the input opener is checked for the
    // same fault and an empty handle.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tWAVEFORMATEX format = Expected();
        WavOpenError error;
        CSoundFileStream stream;
        EXPECT_EQ(OpenSampleFile(r.path, stream, format, &error), 0u);
        EXPECT_EQ(error.fault, r.fault);
        EXPECT_EQ(error.text, r.text);
        std::unique_ptr<RiffFile> file;
        EXPECT_EQ(OpenInputFile(r.path, file, format, &error), 0u);
        EXPECT_EQ(error.fault, r.fault);
        EXPECT_FALSE(file);
    }
}

TEST(Openers, UnreadableFile) {
    // chmod does not keep root out, so running as root would produce no permission error.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    const std::string path = dir.File("locked.wav");
    ASSERT_TRUE(testdata::SaveBytes(path, Canonical(88200)));
    // Mode 0 clears every permission bit, so opening for reading fails with "Permission denied".
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    tWAVEFORMATEX format = Expected();
    WavOpenError error;
    std::unique_ptr<RiffFile> file;
    EXPECT_EQ(OpenInputFile(path, file, format, &error), 0u);
    EXPECT_EQ(error.text, "cannot open: Permission denied");
}

// An empty path returns at once; a real failure drops what the caller held.
TEST(Openers, HandlesOnEmptyPathAndOnFailure) {
    TempDir dir;
    const std::string good = dir.File("good.wav"), bad = dir.File("bad.wav");
    ASSERT_TRUE(testdata::SaveBytes(good, Canonical(88200)));
    ASSERT_TRUE(testdata::SaveBytes(bad, Canonical(100)));

    tWAVEFORMATEX format = Expected();
    CSoundFileStream stream;
    // After a good open, an empty path must return 0 and leave the stream open, its length and its
    // data offset of 44 unchanged.
    ASSERT_EQ(OpenSampleFile(good, stream, format), 88200u);
    EXPECT_EQ(OpenSampleFile("", stream, format), 0u);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetLength(), 88200);
    EXPECT_EQ(stream.Seek(0), 44);
    // A 100-byte data chunk is shorter than one second; this refusal closes the stream the caller
    // held.
    EXPECT_EQ(OpenSampleFile(bad, stream, format), 0u);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.Seek(0), -1);

    std::unique_ptr<RiffFile> file;
    ASSERT_EQ(OpenInputFile(good, file, format), 88200u);
    // Comparing the raw pointer shows the empty path neither reset nor replaced the handle; the
    // failed open then empties it.
    RiffFile* held = file.get();
    EXPECT_EQ(OpenInputFile("", file, format), 0u);
    EXPECT_EQ(file.get(), held);
    EXPECT_EQ(OpenInputFile(bad, file, format), 0u);
    EXPECT_FALSE(file);
}

// What the writer puts down comes back through the opener byte for byte.
TEST(Openers, WriterRoundTrip) {
    TempDir dir;
    const std::string path = dir.File("round.wav");
    // 2 × 44100 + 2 samples make 44101 stereo frames, 176404 bytes, just over the one second of
    // 176400 that the opener requires.
    std::vector<std::int16_t> samples(2 * 44100 + 2);
    // The products wrap, which spreads the values across the sample range so that a byte out of
    // place shows in the comparison.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i * 7919 - 32768);
    ASSERT_TRUE(testdata::WriteWav16(path, samples, 2, 44100));

    tWAVEFORMATEX format = Expected();
    std::unique_ptr<RiffFile> file;
    const std::uint32_t size = OpenInputFile(path, file, format);
    ASSERT_EQ(size, samples.size() * 2);
    EXPECT_EQ(format.nBlockAlign, 4);
    std::vector<std::int16_t> back(samples.size());
    // All `size` bytes read back, and the next read returns 0, so the data ends exactly where the
    // file does.
    EXPECT_EQ(file->Read(back.data(), int(size)), int(size));
    EXPECT_EQ(back, samples);
    unsigned char extra;
    EXPECT_EQ(file->Read(&extra, 1), 0);
}

}  // namespace
