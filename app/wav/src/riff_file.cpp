#include "riff_file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRiff = FourCC("RIFF");

std::uint32_t LoadLe32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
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
    if (Seek(pos, SEEK_SET) < 0) return RiffStatus::IoError;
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
    const std::int64_t end = parent.End();
    // Each step advances by at least 8 bytes; offsets stay below 2^34 + end.
    while (pos <= end - 8) {
        std::uint32_t cid = 0, csize = 0;
        RiffStatus st = ReadHeader(pos, cid, csize);
        if (st != RiffStatus::Found) return st;
        if (cid == id) {
            chunk = RiffChunk{};
            chunk.id = cid;
            chunk.size = csize;
            chunk.dataOffset = pos + 8;
            return RiffStatus::Found;
        }
        pos += 8 + std::int64_t(csize) + std::int64_t(csize & 1);
    }
    return RiffStatus::NotFound;
}

RiffStatus RiffFile::DescendRiff(std::uint32_t formType, RiffChunk& chunk) {
    std::int64_t pos = 0;  // top level: the walk ends at the end of the file
    while (true) {
        std::uint32_t cid = 0, csize = 0;
        RiffStatus st = ReadHeader(pos, cid, csize);
        if (st != RiffStatus::Found) return st;
        if (cid == kRiff) {
            unsigned char form[4];
            int got = Read(form, 4);
            if (got < 0) return RiffStatus::IoError;
            if (got < 4) return RiffStatus::Truncated;
            if (LoadLe32(form) == formType && csize >= 4) {
                chunk = RiffChunk{};
                chunk.id = cid;
                chunk.size = csize;
                chunk.formType = formType;
                chunk.dataOffset = pos + 8;
                return RiffStatus::Found;
            }
        }
        pos += 8 + std::int64_t(csize) + std::int64_t(csize & 1);
    }
}
