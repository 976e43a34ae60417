#include "riff_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRiff = FourCC("RIFF");

std::uint32_t LoadLe32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Real chunk identifiers are four printable ASCII characters; anything else
// where a header should stand is not a chunk list any more.
bool IsChunkId(std::uint32_t id) {
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

void SetError(RiffOpenError* error, RiffOpenFault fault, int err) {
    if (error) {
        error->fault = fault;
        error->error = err;
    }
}

}  // namespace

std::unique_ptr<RiffFile> RiffFile::Open(const std::string& path, RiffOpenError* error) {
    SetError(error, RiffOpenFault::None, 0);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetError(error, errno == EISDIR ? RiffOpenFault::IsDirectory : RiffOpenFault::CannotOpen, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetError(error, RiffOpenFault::CannotOpen, errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, S_ISDIR(st.st_mode) ? RiffOpenFault::IsDirectory : RiffOpenFault::NotRegular, 0);
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        SetError(error, RiffOpenFault::CannotOpen, errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        SetError(error, RiffOpenFault::CannotOpen, errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RiffFile>(new RiffFile(file, std::int64_t(st.st_size)));
}

RiffFile::~RiffFile() { std::fclose(m_file); }

int RiffFile::Read(void* buffer, int count) {
    if (count < 0 || (count > 0 && !buffer)) return -1;
    if (count == 0) return 0;
    std::size_t got = std::fread(buffer, 1, std::size_t(count), m_file);
    if (got < std::size_t(count) && std::ferror(m_file)) {
        std::clearerr(m_file);
        // Report what arrived; the error shows again on the next read.
        if (got == 0) return -1;
    }
    return int(got);
}

std::int64_t RiffFile::Seek(std::int64_t offset, int origin) {
    if (origin == SEEK_CUR && offset == 0) {
        off_t pos = ::ftello(m_file);
        return pos < 0 ? -1 : std::int64_t(pos);
    }
    std::int64_t target;
    if (origin == SEEK_SET) {
        target = offset;
    } else if (origin == SEEK_CUR) {
        off_t pos = ::ftello(m_file);
        if (pos < 0) return -1;
        // Both terms are bounded by off_t, so the sum cannot overflow unless
        // the request is absurd; refuse that before adding.
        if (offset > 0 && pos > std::numeric_limits<std::int64_t>::max() - offset) return -1;
        target = std::int64_t(pos) + offset;
    } else {
        return -1;
    }
    if (target < 0) return -1;
    if (::fseeko(m_file, off_t(target), SEEK_SET) != 0) return -1;
    return target;
}

RiffStatus RiffFile::ReadHeader(std::int64_t pos, std::uint32_t& id, std::uint32_t& size) {
    // Only a real jump seeks: stepping on within stdio's buffer stays a
    // buffered read.
    if (Tell() != pos && Seek(pos, SEEK_SET) < 0) return RiffStatus::IoError;
    unsigned char header[8];
    int got = Read(header, 8);
    if (got < 0) return RiffStatus::IoError;
    if (got == 0) return RiffStatus::NotFound;  // clean end of the chunk list
    if (got < 8) return RiffStatus::Truncated;
    id = LoadLe32(header);
    size = LoadLe32(header + 4);
    return RiffStatus::Found;
}

RiffStatus RiffFile::FindChunk(std::uint32_t id, const RiffChunk& parent, RiffChunk& chunk) {
    std::int64_t pos = Tell();
    if (pos < 0) return RiffStatus::IoError;
    pos += pos & 1;
    // Bounded by the parent and by the file: a size that runs past the end
    // ends the walk instead of sending it on through nothing.
    const std::int64_t end = parent.End();
    for (int visited = 0; pos <= end - 8 && pos < m_size; ++visited) {
        std::uint32_t cid = 0, csize = 0;
        RiffStatus st = ReadHeader(pos, cid, csize);
        if (st != RiffStatus::Found) return st;
        chunk = RiffChunk{};
        chunk.id = cid;
        chunk.size = csize;
        chunk.dataOffset = pos + 8;
        if (cid == id) return RiffStatus::Found;
        if (!IsChunkId(cid)) return RiffStatus::Garbage;
        if (visited >= kMaxChunks) return RiffStatus::TooManyChunks;
        pos += 8 + std::int64_t(csize) + std::int64_t(csize & 1);
    }
    return RiffStatus::NotFound;
}

RiffStatus RiffFile::DescendRiff(std::uint32_t formType, RiffChunk& chunk) {
    // The file must begin with the form: nothing else is walked, so a file
    // of zeros or text is answered from its first twelve bytes.
    if (Seek(0, SEEK_SET) < 0) return RiffStatus::IoError;
    unsigned char header[12];
    const int got = Read(header, 12);
    if (got < 0) return RiffStatus::IoError;
    if (got < 12)
        return got > 0 && std::memcmp(header, "RIFF", std::size_t(std::min(got, 4))) == 0 ? RiffStatus::Truncated
                                                                                          : RiffStatus::NotFound;
    if (LoadLe32(header) != kRiff || LoadLe32(header + 8) != formType) return RiffStatus::NotFound;
    chunk = RiffChunk{};
    chunk.id = kRiff;
    chunk.size = LoadLe32(header + 4);
    chunk.formType = formType;
    chunk.dataOffset = 8;
    return RiffStatus::Found;
}
