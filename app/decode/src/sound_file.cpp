#include "sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "mpeg_file.h"
#include "vorbis_probe.h"

namespace {

// libsndfile's name of a major or sub format ("FLAC (Free Lossless Audio
// Codec)", "Signed 24 bit PCM"), shortened to its first word group. Looked
// up by the format's value (SFC_GET_FORMAT_MAJOR/SUBTYPE would take an
// index into libsndfile's lists instead).
std::string FormatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return {};
    std::string name = info.name;
    const std::size_t paren = name.find(" (");
    return paren == std::string::npos ? name : name.substr(0, paren);
}

// What libsndfile's log of opening says about a file shorter than its
// header: it reads such a file to its end without an error, so the log is
// the one place that tells. Empty when nothing is missing.
//   "data : 529200 (should be 264560)"   WAV data, W64 riff, AIFF SSND: a chunk
//                                         larger than what is left of the file
//   "*** Calculated frame count 66124 does not match value from 'ds64' chunk of 132300"
//   "*** Frame count read from 'COMM' chunk (132300) not equal to frame count"
//   "File ended unexpectedly without an End-Of-Stream flag set."   Ogg
std::string CutInLog(const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long said = 0, is = 0;
        char name[16] = {};
        if (std::sscanf(line.c_str(), " %15s : %llu (should be %llu)", name, &said, &is) == 3 && is < said &&
            said < 0xFFFFFFFFull) {
            const std::string chunk = name;
            if (chunk == "data" || chunk == "SSND" || chunk == "riff")
                return "the file is cut: its '" + chunk + "' chunk declares " + std::to_string(said) +
                       " bytes, the file holds " + std::to_string(is);
        }
        if (std::sscanf(line.c_str(), "*** Calculated frame count %llu does not match value from 'ds64' chunk of %llu",
                        &is, &said) == 2 &&
            is < said)
            return "the file is cut: its header declares " + std::to_string(said) + " frames, the file holds " +
                   std::to_string(is);
        if (std::sscanf(line.c_str(), "*** Frame count read from 'COMM' chunk (%llu) not equal", &said) == 1)
            return "the file is cut: its header declares " + std::to_string(said) + " frames";
        if (line.find("File ended unexpectedly") != std::string::npos)
            return "the file is cut: it ends without its end-of-stream mark";
    }
    return {};
}

}  // namespace

void CSoundFile::Closer::operator()(sf_private_tag* file) const { sf_close(file); }

CSoundFile::CSoundFile() = default;
CSoundFile::~CSoundFile() = default;

// MPEG audio is decoded by libmpg123 directly (mpeg_file.h), with the same
// checks as every other recording.
bool CSoundFile::OpenMpeg(const std::string& path, std::string& reason) {
    auto mpeg = std::make_unique<CMpegFile>();
    if (!mpeg->Open(path, reason)) return false;
    m_recognised = true;
    m_mpeg = true;
    m_description = mpeg->Description();
    m_rate = mpeg->Rate() > 0 ? std::uint32_t(mpeg->Rate()) : 0;
    m_channels = mpeg->Channels();
    m_frames = mpeg->Frames();
    if (m_channels <= 0) {
        reason = m_description + " with no channels";
        return false;
    }
    if (m_rate < kLowestRate || m_rate > kHighestRate) {
        reason = m_description + ", sample rate " + std::to_string(m_rate) + " Hz, outside " +
                 std::to_string(kLowestRate) + ".." + std::to_string(kHighestRate) + " Hz";
        return false;
    }
    if (m_frames == 0) {
        reason = m_description + " that holds no audio (0 frames)";
        return false;
    }
    m_mpegFile = std::move(mpeg);
    return true;
}

bool CSoundFile::Open(const std::string& path, std::string& reason) {
    m_mpegFile.reset();
    m_file.reset();
    m_framesRead = 0;
    m_recognised = false;
    m_description.clear();
    m_rate = 0;
    m_channels = 0;
    m_frames = -1;
    m_cut.clear();
    m_mpeg = false;
    m_seekable = false;
    if (CMpegFile::Looks(path)) return OpenMpeg(path, reason);
    // Damaged Vorbis headers are refused here: libsndfile leaks on them.
    std::string damage;
    if (!VorbisHeadersReadable(path, damage)) {
        m_recognised = true;
        m_description = "Ogg Vorbis";
        reason = "cannot be decoded: " + damage;
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // libsndfile says "does not exist or is not a regular file" for a
        // file it opened but could not make sense of (a cut MP3): the
        // system knows whether the file is there.
        struct stat info {};
        const std::string words = sf_strerror(nullptr);
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            words.find("does not exist") != std::string::npos)
            reason = "cannot be decoded: damaged, or not a recording libsndfile reads";
        else
            reason = "cannot be read: " + words;
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        return false;
    }
    m_file.reset(file);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    m_description = FormatName(major);
    const std::string subName = FormatName(sub);
    if (!subName.empty()) m_description += (m_description.empty() ? "" : " ") + subName;
    m_recognised = true;
    // What the file says, kept on a refusal too (messages describe it).
    // Stream formats without a length report the largest count.
    m_rate = info.samplerate > 0 ? std::uint32_t(info.samplerate) : 0;
    m_channels = info.channels;
    m_frames = info.frames == SF_COUNT_MAX ? -1 : std::int64_t(info.frames);
    if (info.channels <= 0) {
        reason = m_description + " with no channels";
        m_file.reset();
        return false;
    }
    if (info.samplerate < int(kLowestRate) || info.samplerate > int(kHighestRate)) {
        reason = m_description + ", sample rate " + std::to_string(info.samplerate) + " Hz, outside " +
                 std::to_string(kLowestRate) + ".." + std::to_string(kHighestRate) + " Hz";
        m_file.reset();
        return false;
    }
    if (info.frames <= 0) {
        reason = m_description + " that holds no audio (0 frames)";
        m_file.reset();
        return false;
    }
    m_mpeg = major == SF_FORMAT_MPEG;
    m_pcm16Wav = major == SF_FORMAT_WAV && sub == SF_FORMAT_PCM_16;
    m_seekable = info.seekable != 0;
    return true;
}

std::size_t CSoundFile::ReadFrames(float* out, std::size_t frames) {
    if (m_mpegFile) {
        const std::size_t got = m_mpegFile->ReadFrames(out, frames);
        m_framesRead += got;
        return got;
    }
    if (!m_file) return 0;
    const sf_count_t got = sf_readf_float(m_file.get(), out, sf_count_t(frames));
    if (got <= 0) {
        // At the end the log holds what opening and reading found.
        std::vector<char> log(16384, '\0');
        sf_command(m_file.get(), SFC_GET_LOG_INFO, log.data(), int(log.size() - 1));
        m_cut = CutInLog(log.data());
        return 0;
    }
    m_framesRead += std::uint64_t(got);
    return std::size_t(got);
}

std::uint64_t CSoundFile::Skip(std::uint64_t frames) {
    if (m_mpegFile) {
        const std::uint64_t moved = m_mpegFile->Skip(frames);
        m_framesRead += moved;
        return moved;
    }
    std::uint64_t moved = 0;
    if (m_file && m_seekable && m_frames >= 0) {
        const std::uint64_t left = std::uint64_t(m_frames) > m_framesRead ? std::uint64_t(m_frames) - m_framesRead : 0;
        const std::uint64_t want = std::min(frames, left);
        if (want > 0 && sf_seek(m_file.get(), sf_count_t(want), SEEK_CUR) >= 0) moved = want;
    }
    m_framesRead += moved;
    if (moved == frames) return moved;
    // No seek (a stream, or libsndfile refused): read and drop.
    std::vector<float> scratch(4096 * std::size_t(std::max(1, m_channels)));
    while (moved < frames) {
        const std::size_t got = ReadFrames(scratch.data(), std::size_t(std::min<std::uint64_t>(4096, frames - moved)));
        if (got == 0) break;
        moved += got;
    }
    return moved;
}

bool CSoundFile::Damaged() const {
    if (m_mpegFile) {
        if (!m_mpegFile->Error().empty()) return true;
    } else if (!m_file) {
        return false;
    } else if (sf_error(m_file.get()) != SF_ERR_NO_ERROR || !m_cut.empty()) {
        return true;
    }
    if (m_frames < 0) return false;
    // An MP3's length is the decoder's estimate: allow it a second.
    const std::uint64_t slack = m_mpeg ? m_rate : 0;
    return m_framesRead + slack < std::uint64_t(m_frames);
}

std::string CSoundFile::DamageReason() const {
    if (m_file && sf_error(m_file.get()) != SF_ERR_NO_ERROR) return sf_strerror(m_file.get());
    if (m_mpegFile && !m_mpegFile->Error().empty()) return m_mpegFile->Error();
    if (!m_cut.empty()) return m_cut;
    return "the audio ends after " + std::to_string(m_framesRead) + " of " + std::to_string(m_frames) + " frames";
}
