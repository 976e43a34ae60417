#pragma once
// RiffFile: a read-only RIFF chunk reader over a plain file descriptor.
//
// It offers what the WAV openers need of a multimedia file layer: open for
// reading, descent into the first RIFF chunk of a form type, search of a
// chunk identifier from the current position within its parent, buffered
// reads and seeks. Every file is distrusted: each read's count is checked,
// chunk walks use 64-bit offsets, always advance, stop at the end of the
// parent or of the file (whichever comes first), at bytes that cannot be a
// chunk header and after kMaxChunks chunks, so any file is answered in time
// bounded by its first few chunks; the end of a chunk list (clean end of
// file, or end of the parent) is told apart from a header cut short; and
// only regular files are opened (a directory, FIFO or device gives a clean
// failure, never a block or an endless read).
//
//   std::unique_ptr<RiffFile> f = RiffFile::Open(path, &err);
//   RiffChunk riff, fmt;
//   if (f && f->DescendRiff(FourCC("WAVE"), riff) == RiffStatus::Found &&
//       f->FindChunk(FourCC("fmt "), riff, fmt) == RiffStatus::Found) {
//       f->Read(buf, 16);   // position is at the fmt chunk's data
//   }

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Four-character code as stored in the file, read little-endian.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// One chunk found by DescendRiff or FindChunk.
struct RiffChunk {
    std::uint32_t id = 0;         // four-character code
    std::uint32_t size = 0;       // size of the chunk's data as stated in its header
    std::uint32_t formType = 0;   // RIFF/LIST only: the form type (counted in size)
    std::int64_t dataOffset = 0;  // absolute offset of the chunk's data (after a form type: of the form type)
    // Offset just past the data as the header states it (no pad byte).
    std::int64_t End() const { return dataOffset + std::int64_t(size); }
};

enum class RiffStatus {
    Found,          // the chunk was found; the file is positioned at its data
    NotFound,       // the chunk list ended (end of the parent or a clean end of file)
    Truncated,      // the file ends inside a chunk header
    IoError,        // a read or seek failed
    Garbage,        // FindChunk: bytes that are no chunk identifier stand where a header should
    TooManyChunks,  // FindChunk: kMaxChunks other chunks passed without finding it
};

// More chunks than any real WAV file holds before its data.
constexpr int kMaxChunks = 4096;

// Why RiffFile::Open failed.
enum class RiffOpenFault {
    None,
    CannotOpen,  // open(2) failed; `error` holds errno
    IsDirectory,
    NotRegular,  // FIFO, device, socket
};

struct RiffOpenError {
    RiffOpenFault fault = RiffOpenFault::None;
    int error = 0;  // errno for CannotOpen
};

class RiffFile {
public:
    // Opens `path` (UTF-8) for reading. Null on failure, with the reason in
    // `error` when given.
    static std::unique_ptr<RiffFile> Open(const std::string& path, RiffOpenError* error = nullptr);

    ~RiffFile();  // closes the file
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Reads the RIFF header at the start of the file. Found when the file
    // begins with "RIFF" <size> `formType`: `chunk` describes it (dataOffset
    // 8, that of the form type; size as stated, even 0) and the file is
    // positioned at the first sub-chunk. NotFound when the file begins with
    // anything else (nothing further is read), Truncated when it ends within
    // the twelve bytes after beginning like a RIFF header.
    RiffStatus DescendRiff(std::uint32_t formType, RiffChunk& chunk);

    // Searches for the next chunk `id` from the current position (rounded up
    // to an even offset: chunks are padded to even lengths) up to the end of
    // `parent` or the end of the file, skipping other chunks by their size
    // plus the pad byte. Found: the file is positioned at the chunk's data.
    // Found, Garbage and TooManyChunks fill `chunk` with the header last
    // read (its dataOffset - 8 is where it stands).
    RiffStatus FindChunk(std::uint32_t id, const RiffChunk& parent, RiffChunk& chunk);

    // Reads up to `count` bytes at the current position. Returns the bytes
    // delivered: fewer than `count` only at the end of the file, 0 at the
    // end, -1 on an error or a negative count / null buffer.
    int Read(void* buffer, int count);

    // Moves to `offset` from the start (SEEK_SET) or from the current
    // position (SEEK_CUR; 0 asks for the position). Returns the new absolute
    // offset, or -1 on error (negative target, other origin, I/O error).
    // Seeking past the end is allowed; reads there deliver 0.
    std::int64_t Seek(std::int64_t offset, int origin);

    // Current absolute offset (Seek(0, SEEK_CUR)).
    std::int64_t Tell() { return Seek(0, SEEK_CUR); }

    // File size in bytes at open time.
    std::int64_t Size() const { return m_size; }

private:
    RiffFile(std::FILE* file, std::int64_t size) : m_file(file), m_size(size) {}
    RiffStatus ReadHeader(std::int64_t pos, std::uint32_t& id, std::uint32_t& size);

    std::FILE* m_file;
    std::int64_t m_size;
};
