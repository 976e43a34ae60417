#pragma once
// CSoundFile: one recording opened for reading through libsndfile (WAV in
// all its encodings, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis/Opus, ...), or
// for MPEG audio (MP3, MP2) through libmpg123, kept quiet.
//
// Open refuses, with the reason in plain words: what libsndfile cannot
// open (its own reason), no channels, a rate outside 8000..384000 Hz, and
// a recording that holds no frames. ReadFrames delivers interleaved float
// frames (full scale +-1.0, libsndfile's normalisation: a 16-bit value v
// reads as v / 32768 exactly) until the end of the audio or until damage
// stops the decoder; Damaged() then tells the two apart.

#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;
class CMpegFile;

constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 384000;

class CSoundFile {
public:
    CSoundFile();
    ~CSoundFile();
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    // False with the reason ("sample rate 4000 Hz, outside 8000..384000 Hz").
    bool Open(const std::string& path, std::string& reason);

    // Whether libsndfile knew the file, even if Open then refused it; the
    // rate, channels, frames and description below are then what the file
    // says (a stream format without a length reports -1 frames).
    bool Recognised() const { return m_recognised; }
    std::uint32_t Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // Frames the file says it holds; -1 when it does not say (a stream
    // format without a length). For MP3 this is the decoder's estimate.
    std::int64_t Frames() const { return m_frames; }
    // "FLAC 24-bit", "WAV u-law", ...: what the file is, for messages.
    const std::string& Description() const { return m_description; }
    // True for the one format the WAV openers read bit-exactly themselves.
    bool IsPcm16Wav() const { return m_pcm16Wav; }

    // Up to `frames` interleaved frames into `out` (frames * Channels()
    // floats); 0 at the end of the audio or at damage.
    std::size_t ReadFrames(float* out, std::size_t frames);
    // Moves `frames` frames on without handing them out (a seek where the
    // file allows one, else read and dropped); the frames moved, fewer at
    // the end. They count as read.
    std::uint64_t Skip(std::uint64_t frames);
    std::uint64_t FramesRead() const { return m_framesRead; }

    // After ReadFrames returned 0: whether reading stopped short of the
    // audio's end (a decoder error, fewer frames than the file says it
    // holds, or a file shorter than its header declares, which libsndfile
    // reads to its end without an error), and the words for it.
    bool Damaged() const;
    std::string DamageReason() const;

private:
    struct Closer {
        void operator()(sf_private_tag* file) const;
    };
    bool OpenMpeg(const std::string& path, std::string& reason);

    std::unique_ptr<sf_private_tag, Closer> m_file;
    std::unique_ptr<CMpegFile> m_mpegFile;  // MPEG audio, decoded without libsndfile
    std::uint32_t m_rate = 0;
    int m_channels = 0;
    std::int64_t m_frames = -1;
    bool m_recognised = false;
    bool m_mpeg = false;
    bool m_pcm16Wav = false;
    bool m_seekable = false;
    std::string m_description;
    std::string m_cut;  // why the file is shorter than its header, or empty
    std::uint64_t m_framesRead = 0;
};
