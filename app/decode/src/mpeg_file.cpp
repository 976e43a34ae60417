#include "mpeg_file.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <vector>

void CMpegFile::Closer::operator()(mpg123_handle_struct* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
}

CMpegFile::CMpegFile() = default;
CMpegFile::~CMpegFile() = default;

bool CMpegFile::Looks(const std::string& path) {
    unsigned char head[3] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got == 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
    // A frame sync of MPEG audio, layers I to III (not AAC's ADTS, layer 0).
    return got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) != 0;
}

bool CMpegFile::Open(const std::string& path, std::string& reason) {
    m_handle.reset();
    m_error.clear();
    m_stopped = false;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        reason = std::string("cannot be decoded: ") + mpg123_plain_strerror(error);
        return false;
    }
    m_handle.reset(handle);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_NO_RESYNC, 0.0);
    int encoding = 0;
    if (mpg123_open(handle, path.c_str()) != MPG123_OK ||
        mpg123_getformat(handle, &m_rate, &m_channels, &encoding) != MPG123_OK) {
        reason = std::string("cannot be decoded: no MPEG audio libmpg123 can read (") + mpg123_strerror(handle) + ")";
        m_handle.reset();
        return false;
    }
    // One output format for the whole file: a later frame of another rate
    // or channel count is converted, not a surprise.
    mpg123_format_none(handle);
    mpg123_format(handle, m_rate, m_channels, MPG123_ENC_FLOAT_32);
    const off_t length = mpg123_length(handle);
    m_frames = length >= 0 ? std::int64_t(length) : -1;
    mpg123_frameinfo info{};
    static const char* const kVersions[] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
    static const char* const kLayers[] = {"", "Layer I", "Layer II", "Layer III"};
    if (mpg123_info(handle, &info) == MPG123_OK && info.version >= 0 && info.version <= 2 && info.layer >= 1 &&
        info.layer <= 3)
        m_description = std::string(kVersions[info.version]) + ' ' + kLayers[info.layer];
    else
        m_description = "MPEG audio";
    return true;
}

std::size_t CMpegFile::ReadFrames(float* out, std::size_t frames) {
    // Once stopped at damage, stopped: a decoder that resyncs further on
    // would hand out sound from after a gap as if nothing were missing.
    if (!m_handle || m_channels <= 0 || m_stopped) return 0;
    const std::size_t frameBytes = sizeof(float) * std::size_t(m_channels);
    std::size_t total = 0;
    while (total < frames) {
        std::size_t done = 0;
        const int status =
            mpg123_read(m_handle.get(), reinterpret_cast<unsigned char*>(out + total * std::size_t(m_channels)),
                        (frames - total) * frameBytes, &done);
        total += done / frameBytes;
        if (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
            if (done == 0 && status == MPG123_OK) break;
            continue;
        }
        if (status != MPG123_DONE) m_error = mpg123_strerror(m_handle.get());
        m_stopped = true;
        break;
    }
    return total;
}

std::uint64_t CMpegFile::Skip(std::uint64_t frames) {
    if (!m_handle || m_stopped || frames == 0) return 0;
    const off_t from = mpg123_tell(m_handle.get());
    if (from < 0) return 0;
    off_t to = from + off_t(frames);
    if (m_frames >= 0 && to > off_t(m_frames)) to = off_t(m_frames);
    // A frame decoded right after a seek lacks the bit reservoir and the
    // overlap of the frames before it: the seek lands some frames early
    // and those are decoded and dropped, so the sound from `to` on is what
    // decoding from the start gives.
    constexpr off_t kLeadIn = 8 * 1152;
    const off_t landing = std::max(from, to - kLeadIn);
    off_t at = landing > from ? mpg123_seek(m_handle.get(), landing, SEEK_SET) : from;
    if (at < 0) at = from;  // no seek: everything is decoded and dropped
    std::vector<float> scratch(4096 * std::size_t(std::max(1, m_channels)));
    while (at < to) {
        const std::size_t got = ReadFrames(scratch.data(), std::size_t(std::min<off_t>(4096, to - at)));
        if (got == 0) break;
        at += off_t(got);
    }
    return std::uint64_t(at - from);
}
