/*
 * Opens a PCM WAV file and checks it for two callers that differ only in their length limit and in
 * where the open file goes. Both clear the error record and refuse an empty path, then an Opener
 * runs the shared work into a Checked holder. That work opens the file, descends the RIFF/WAVE
 * form, finds `fmt ` and then `data` with FindChunk, decodes and checks the format record, and
 * measures the data against the byte rate. Only after Run succeeds is the file moved to the
 * caller's stream or handle and `format` overwritten. Each failure goes through Fail and Note,
 * which overwrite the error record, so the last failure noted is the one the caller sees.
 */
#include "wav_open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// The k of the length limit, multiplied by the byte rate. For 44100 Hz mono 16-bit (88200 bytes a
// second) a sample may hold at most 882000 data bytes.
constexpr std::uint32_t kSampleSeconds = 10;
constexpr std::uint32_t kInputSeconds = 7200;

// The record as it sits in the file, little-endian.
tWAVEFORMATEX DecodeFormat(const unsigned char* p) {
    // Offsets are byte positions within the 18-byte record, so `p` must hold at least 18 bytes.
    auto u16 = [p](int o) { return std::uint16_t(p[o] | p[o + 1] << 8); };
    auto u32 = [p](int o) {
        return std::uint32_t(p[o]) | std::uint32_t(p[o + 1]) << 8 | std::uint32_t(p[o + 2]) << 16 |
               std::uint32_t(p[o + 3]) << 24;
    };
    tWAVEFORMATEX f{};
    f.wFormatTag = u16(0);
    f.nChannels = u16(2);
    f.nSamplesPerSec = u32(4);
    f.nAvgBytesPerSec = u32(8);
    f.nBlockAlign = u16(12);
    f.wBitsPerSample = u16(14);
    f.cbSize = u16(16);
    return f;
}

// Clearing warning and cut means a failure never carries a warning left by an earlier step. Only
// the public openers set them, after success.
void Note(WavOpenError* error, WavFault fault, std::string text) {
    if (error) {
        error->fault = fault;
        error->text = std::move(text);
        error->warning.clear();
        error->cut = false;
    }
}

// Run's results. The file is owned here until the caller moves it out, and destroying an unused
// Checked closes it.
struct Checked {
    std::unique_ptr<RiffFile> file;
    tWAVEFORMATEX format{};
    std::uint32_t size = 0;
    std::int64_t dataOffset = 0;
    std::string warning;
    bool cut = false;
};

// The suffix names two common non-PCM tags in the refusal. Any other tag gets no name.
const char* TagName(std::uint16_t tag) {
    switch (tag) {
    case 3: return " (floating point)";
    case 0xFFFE: return " (extensible)";
    default: return "";
    }
}

class Opener {
public:
    explicit Opener(WavOpenError* error) : m_error(error) {}

    // Everything after the empty-path check: open, find the chunks, check
    // the format and the data size. False with the reason noted on failure.
    bool Run(const std::string& path, const tWAVEFORMATEX& expected, std::uint32_t maxSeconds, const char* maxText,
             Checked& out) {
        RiffOpenError openError;
        out.file = RiffFile::Open(path, &openError);
        if (!out.file) {
            switch (openError.fault) {
            case RiffOpenFault::IsDirectory: return Fail(WavFault::IsDirectory, "is a directory");
            case RiffOpenFault::NotRegular: return Fail(WavFault::NotRegularFile, "not a regular file");
            default: return Fail(WavFault::CannotOpen, std::string("cannot open: ") + std::strerror(openError.error));
            }
        }
        RiffFile& f = *out.file;
        // Checked before the header is read, so a zero-byte file is reported as empty rather than
        // as not RIFF/WAVE.
        if (f.Size() == 0) return Fail(WavFault::EmptyFile, "empty file");

        RiffChunk wave;
        switch (f.DescendRiff(FourCC("WAVE"), wave)) {
        case RiffStatus::Found: break;
        case RiffStatus::Truncated:
            return Fail(WavFault::Truncated,
                        "file of " + std::to_string(f.Size()) + " bytes ends inside its RIFF header");
        case RiffStatus::NotFound: return Fail(WavFault::NotRiffWave, "not a RIFF/WAVE file");
        default: return Fail(WavFault::ReadError, "read error");
        }
        // 0 is what a recorder leaves when it could not go back to fill the
        // size in: the chunks then run to the end of the file.
        if (wave.size == 0) wave.size = 0xFFFFFFFFu;
        // The RIFF size counts the four form-type bytes, so sizes 1 to 3 cannot hold them. A size
        // of 0 has already become 0xFFFFFFFF, which makes End() lie beyond any smaller file, so
        // the walk is bounded by the file's size instead.
        if (wave.size < 4)
            return Fail(WavFault::RiffSize, "RIFF size " + std::to_string(wave.size) + ", too small for its form type");
        // Found reads both fields to word its messages, so they must be set before the first chunk
        // search.
        m_riffEnd = wave.End();
        m_fileSize = f.Size();

        RiffChunk fmtChunk;
        if (!Found(f.FindChunk(FourCC("fmt "), wave, fmtChunk), fmtChunk, WavFault::NoFmtChunk, "no fmt chunk"))
            return false;
        // Below 16 bytes the record's last fields would come from the next chunk.
        if (fmtChunk.size < 16)
            return Fail(WavFault::FmtSize, "fmt chunk size " + std::to_string(fmtChunk.size) + ", expected 16 or 18");

        // 18 bytes whatever the chunk's size: a 16-byte chunk lends two bytes
        // of what follows, and the position is put back below.
        unsigned char raw[sizeof(tWAVEFORMATEX)] = {};
        // The record is decoded from the chunk's start whether the chunk holds 16, 17 or 18 bytes.
        int got = f.Read(raw, int(sizeof raw));
        if (got < 0) return Fail(WavFault::ReadError, "read error in the fmt chunk");
        if (got < int(sizeof raw)) {
            // The chunk itself is whole and the file simply ends after it.
            if (std::uint32_t(got) >= fmtChunk.size) return Fail(WavFault::NoDataChunk, "no data chunk after fmt");
            return Fail(WavFault::ShortFmt, "fmt chunk cut short: " + std::to_string(got) + " of 18 bytes");
        }
        tWAVEFORMATEX fmt = DecodeFormat(raw);
        // CheckFormat also refuses a chunk longer than 18 bytes, so the backward seek below never
        // needs to skip forward.
        if (!CheckFormat(fmt, fmtChunk.size, expected)) return false;

        // This moves by chunk size minus 18: -2 for a 16-byte chunk returns the borrowed bytes,
        // and 0 leaves an 18-byte chunk in place. For 17 bytes the position is odd, and FindChunk
        // rounds it up over the pad byte.
        if (f.Seek(std::int64_t(fmtChunk.size) - std::int64_t(sizeof raw), SEEK_CUR) < 0)
            return Fail(WavFault::ReadError, "seek error after the fmt chunk");

        RiffChunk data;
        // FindChunk starts from the current position, so only a data chunk that follows `fmt ` is
        // found.
        if (!Found(f.FindChunk(FourCC("data"), wave, data), data, WavFault::NoDataChunk, "no data chunk after fmt"))
            return false;

        // A data size past the end of the file (0xFFFFFFFF from a streaming
        // recorder, or a recording cut off) counts what the file holds.
        const std::int64_t present = std::max<std::int64_t>(0, f.Size() - data.dataOffset);
        // For example, data at offset 44 in a file of 1044 bytes with a stated size of 0xFFFFFFFF
        // gives s = 1000.
        const std::uint32_t s = std::int64_t(data.size) > present ? std::uint32_t(present) : data.size;
        std::string what = "data chunk of " + std::to_string(s) + " bytes";
        if (s != data.size) {
            what = std::to_string(s) + " bytes of data present (the data chunk says " + std::to_string(data.size) + ")";
            out.warning = "the file ends before its data chunk does";
            // A cut size of 0xFFFFFFFF only warns; any other size that runs past the end also
            // marks the recording cut.
            out.cut = data.size != 0xFFFFFFFFu;
        }
        // The byte rate is checked against the frames above, so it is the
        // true one and these limits measure seconds of sound.
        const std::uint64_t a = fmt.nAvgBytesPerSec;
        // `a` is 64-bit, so maxSeconds * a cannot wrap. For example, 7200 * 176400 is about
        // 1.27e9, and a higher byte rate could push the product past 32 bits.
        if (s < a)
            return Fail(WavFault::TooShort, what + ", shorter than one second (" + std::to_string(a) + " bytes)");
        if (s > maxSeconds * a)
            return Fail(WavFault::TooLong,
                        what + ", longer than " + maxText + " (" + std::to_string(maxSeconds * a) + " bytes)");

        // This puts the file at the first sample byte, which the header promises callers on
        // success.
        f.Seek(data.dataOffset, SEEK_SET);
        out.format = fmt;
        out.size = s;
        out.dataOffset = data.dataOffset;
        return true;
    }

    bool Fail(WavFault fault, std::string text) {
        Note(m_error, fault, std::move(text));
        return false;
    }

private:
    // The record's fields, in an order that names the first wrong one.
    bool CheckFormat(const tWAVEFORMATEX& fmt, std::uint32_t chunkSize, const tWAVEFORMATEX& expected) {
        // Checks run in this order, so the first wrong field is the one named. For example, an
        // extensible file with a 40-byte chunk is reported by its tag 65534, not by its chunk
        // size.
        if (fmt.wFormatTag != 1)
            return Fail(WavFault::FormatTag, "format tag " + std::to_string(fmt.wFormatTag) + TagName(fmt.wFormatTag) +
                                                 ", only integer PCM (1) is read");
        if (fmt.nSamplesPerSec != expected.nSamplesPerSec)
            return Fail(WavFault::SampleRate, "sample rate " + std::to_string(fmt.nSamplesPerSec) + " Hz, expected " +
                                                  std::to_string(expected.nSamplesPerSec) + " Hz");
        if (fmt.wBitsPerSample != expected.wBitsPerSample)
            return Fail(WavFault::BitsPerSample, std::to_string(expected.wBitsPerSample) +
                                                     " bits per sample expected, file has " +
                                                     std::to_string(fmt.wBitsPerSample));
        if (chunkSize > 18)
            return Fail(WavFault::FmtSize, "fmt chunk size " + std::to_string(chunkSize) + ", expected 16 or 18");
        if (fmt.nChannels == 0) return Fail(WavFault::NoChannels, "channel count 0");
        if (fmt.nChannels > kMaxWavChannels)
            return Fail(WavFault::TooManyChannels, "channel count " + std::to_string(fmt.nChannels) + ", at most " +
                                                       std::to_string(kMaxWavChannels) + " are read");
        // The analysis steps through frames of nBlockAlign bytes and reads
        // 16-bit samples inside them: the alignment must be exactly that wide.
        const std::uint32_t bytesPerSample = (std::uint32_t(fmt.wBitsPerSample) + 7) / 8;
        if (fmt.nBlockAlign != std::uint32_t(fmt.nChannels) * bytesPerSample)
            return Fail(WavFault::BlockAlign, "block alignment " + std::to_string(fmt.nBlockAlign) +
                                                  " does not match " + std::to_string(fmt.nChannels) + " channel" +
                                                  (fmt.nChannels == 1 ? "" : "s") + " of " +
                                                  std::to_string(fmt.wBitsPerSample) + " bits");
        // Computed in 64 bits. For example, 44100 Hz with 4-byte frames gives 176400.
        const std::uint64_t rate = std::uint64_t(fmt.nSamplesPerSec) * fmt.nBlockAlign;
        if (fmt.nAvgBytesPerSec != rate)
            return Fail(WavFault::ByteRate, "byte rate " + std::to_string(fmt.nAvgBytesPerSec) + ", expected " +
                                                std::to_string(rate) + " (" + std::to_string(fmt.nSamplesPerSec) +
                                                " Hz of " + std::to_string(fmt.nBlockAlign) + "-byte frames)");
        return true;
    }

    // Maps a chunk search's status to a fault and its text. `last` is the header last read, used
    // to name where a walk stopped.
    bool Found(RiffStatus status, const RiffChunk& last, WavFault notFound, const std::string& notFoundText) {
        switch (status) {
        case RiffStatus::Found: return true;
        case RiffStatus::NotFound:
            // The stated RIFF size ended the walk before the end of the file. m_riffEnd - 8 is
            // that stated size, named so the cause is visible.
            if (m_riffEnd < m_fileSize)
                return Fail(notFound,
                            notFoundText + " within the RIFF size of " + std::to_string(m_riffEnd - 8) + " bytes");
            return Fail(notFound, notFoundText);
        case RiffStatus::Garbage:
        case RiffStatus::TooManyChunks: break;
        case RiffStatus::Truncated: return Fail(WavFault::Truncated, "file ends inside a chunk header");
        case RiffStatus::IoError: return Fail(WavFault::ReadError, "read error");
        }
        if (status == RiffStatus::TooManyChunks)
            return Fail(notFound, notFoundText + " within the first " + std::to_string(kMaxChunks) + " chunks");
        // For Garbage, last.dataOffset - 8 is the offset of the bytes that could not be a header.
        return Fail(notFound, notFoundText + ": no chunk header at byte " + std::to_string(last.dataOffset - 8));
    }

    std::int64_t m_riffEnd = 0;
    std::int64_t m_fileSize = 0;
    WavOpenError* m_error;
};

}  // namespace

std::uint32_t OpenSampleFile(const std::string& path, CSoundFileStream& stream, tWAVEFORMATEX& format,
                             WavOpenError* error) {
    // A success leaves fault None and empty text.
    Note(error, WavFault::None, "");
    if (path.empty()) {
        Note(error, WavFault::EmptyPath, "no file name");
        return 0;
    }
    Opener opener(error);
    Checked c;
    bool ok = opener.Run(path, format, kSampleSeconds, "ten seconds", c);
    // The stream's offsets and counters are int32, so a file that passes Run can still be refused
    // here. The refused file closes when `c` goes out of scope.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (ok && (c.size > kMax || c.dataOffset > kMax))
        ok = opener.Fail(WavFault::TooLarge, "sample data at byte " + std::to_string(c.dataOffset) +
                                                 ", beyond the 2 GiB a sample stream addresses");
    if (!ok) {
        // On failure the stream is emptied, even if it held an earlier file, so it reports length
        // 0 and Read and Seek return -1.
        stream.m_hFile.reset();
        stream.m_nDataOffset = stream.m_nDataSize = stream.m_nRemaining = 0;
        return 0;
    }
    stream.m_hFile = std::move(c.file);
    stream.m_nDataOffset = std::int32_t(c.dataOffset);
    stream.m_nDataSize = std::int32_t(c.size);
    // Reads count down from the full data size, starting at the first sample byte.
    stream.m_nRemaining = std::int32_t(c.size);
    format = c.format;
    if (error) {
        // Copied only after success, since every Note cleared them.
        error->warning = c.warning;
        error->cut = c.cut;
    }
    return c.size;
}

std::uint32_t OpenInputFile(const std::string& path, std::unique_ptr<RiffFile>& file, tWAVEFORMATEX& format,
                            WavOpenError* error) {
    Note(error, WavFault::None, "");
    if (path.empty()) {
        Note(error, WavFault::EmptyPath, "no file name");
        return 0;
    }
    Checked c;
    // On failure, any file the caller's handle held before is closed as well.
    if (!Opener(error).Run(path, format, kInputSeconds, "two hours", c)) {
        file.reset();
        return 0;
    }
    file = std::move(c.file);
    format = c.format;
    if (error) {
        error->warning = c.warning;
        error->cut = c.cut;
    }
    return c.size;
}
