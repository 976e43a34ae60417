#pragma once
// An MPEG audio file (MP3, MP2) decoded by libmpg123 itself, told to keep
// quiet: through libsndfile, libmpg123 prints its own lines on stderr for
// every damaged frame, unprefixed, and under -j they cannot be tied to an
// input. Here its words come back as a reason the caller names the file in.

#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

class CMpegFile {
public:
    CMpegFile();
    ~CMpegFile();
    CMpegFile(const CMpegFile&) = delete;
    CMpegFile& operator=(const CMpegFile&) = delete;

    // Whether `path` starts as an MPEG audio file does: an ID3v2 tag or a
    // frame sync of layer I to III.
    static bool Looks(const std::string& path);

    // False with libmpg123's reason. On success the rate and channels of
    // the first frame (fixed for the whole file), float output.
    bool Open(const std::string& path, std::string& reason);
    long Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // The decoder's estimate of the frames per channel; -1 unknown.
    std::int64_t Frames() const { return m_frames; }
    // "MPEG-1 Layer III" and the like.
    const std::string& Description() const { return m_description; }

    // Up to `frames` interleaved float frames; 0 at the end or at damage.
    std::size_t ReadFrames(float* out, std::size_t frames);
    // Moves `frames` frames on, seeking where it can; the frames after
    // are those decoding from the start gives. The frames moved, fewer at
    // the end.
    std::uint64_t Skip(std::uint64_t frames);
    // After ReadFrames returned 0: libmpg123's words for what stopped it,
    // or empty at a clean end.
    const std::string& Error() const { return m_error; }

private:
    struct Closer {
        void operator()(mpg123_handle_struct* handle) const;
    };
    std::unique_ptr<mpg123_handle_struct, Closer> m_handle;
    long m_rate = 0;
    int m_channels = 0;
    std::int64_t m_frames = -1;
    std::string m_description;
    std::string m_error;
    bool m_stopped = false;
};
