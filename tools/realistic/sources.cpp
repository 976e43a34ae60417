/*
 * Finds audio files in fixed system directories and turns them into mono float signals at kRate,
 * with helpers to trim, measure and compare them. Listing keeps names with an audio suffix and
 * sorts them, so the lists do not depend on the order the directory returns. Reading goes Open,
 * then ReadFrames to average the channels at the file's own rate, then Resample to kRate. Every
 * read opens its own handle, which the unique_ptr deleter closes on every return path, so calls
 * share no state.
 */
#include "sources.h"

#include <dirent.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace realistic {

namespace {

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, Closer>;

bool HasAudioSuffix(const std::string& name) {
    for (const char* s : {".wav", ".ogg", ".oga", ".flac"}) {
        const std::size_t n = std::char_traits<char>::length(s);
        // The strict > turns away a name that is only the suffix, such as ".wav"; the match is
        // case-sensitive.
        if (name.size() > n && name.compare(name.size() - n, n, s) == 0) return true;
    }
    return false;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (HasAudioSuffix(e->d_name)) names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives no order, so this sort is what makes the list reproducible; a directory that
    // cannot be opened yields an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Stem(const std::string& name) { return name.substr(0, name.find_last_of('.')); }

Signal Resample(const Signal& in, double inRate) {
    if (in.empty() || inRate == kRate) return in;
    // soxr reports how many samples it wrote, so the buffer only has to be large enough: 1000
    // samples at 22050 Hz get ceil(2000) + 16 = 2016 slots, then shrink to the count written.
    Signal out(std::size_t(std::ceil(double(in.size()) * kRate / inRate)) + 16);
    std::size_t done = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // soxr_oneshot returns a null error on success; on failure the empty result makes the callers
    // report "no audio".
    if (soxr_oneshot(inRate, kRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality,
                     nullptr))
        return {};
    out.resize(done);
    return out;
}

// Mono mean of `frames` frames from the current position of an open file.
Signal ReadFrames(SNDFILE* f, int channels, sf_count_t frames) {
    std::vector<float> inter(std::size_t(frames) * std::size_t(channels));
    const sf_count_t got = sf_readf_float(f, inter.data(), frames);
    // sf_readf_float may return fewer frames than asked; the mono length follows what was read,
    // and a negative count becomes zero.
    Signal mono(std::size_t(std::max<sf_count_t>(got, 0)));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += inter[i * std::size_t(channels) + std::size_t(c)];
        mono[i] = sum / float(channels);
    }
    return mono;
}

bool Open(const std::string& path, SndFile& file, SF_INFO& info, std::string& reason) {
    info = SF_INFO{};
    file.reset(sf_open(path.c_str(), SFM_READ, &info));
    // sf_strerror with a null handle gives the error of the last failed open.
    if (!file) reason = path + ": " + sf_strerror(nullptr);
    return bool(file);
}

}  // namespace

std::vector<EffectFile> ListEffects() {
    struct Source {
        const char* dir;
        const char* prefix;
        bool themed;  // names are event kinds shared with other themes
    };
    const Source sources[] = {
        {"/usr/share/sounds/freedesktop/stereo", "freedesktop-", true},
        {"/usr/share/sounds/deepin/stereo", "deepin-", true},
        {"/usr/share/games/heroes/sfx", "heroes-", false},
        {"/usr/share/games/colobot/sounds", "colobot-", false},
    };
    std::vector<EffectFile> all;
    for (const Source& s : sources)
        for (const std::string& name : FilesIn(s.dir))
            all.push_back({s.prefix + Stem(name), s.themed ? Stem(name) : "", std::string(s.dir) + "/" + name});
    // A kind counts only when two sources share it.
    for (EffectFile& e : all) {
        // count_if also counts e itself, so a count below 2 means no other listed file has this
        // kind; clearing it changes no other entry's count.
        if (e.kind.empty()) continue;
        const auto shared =
            std::count_if(all.begin(), all.end(), [&](const EffectFile& o) { return o.kind == e.kind; });
        if (shared < 2) e.kind.clear();
    }
    std::sort(all.begin(), all.end(), [](const EffectFile& a, const EffectFile& b) { return a.name < b.name; });
    return all;
}

std::vector<std::string> ListMusic() {
    std::vector<std::string> paths;
    for (const std::string& n : FilesIn("/usr/share/games/colobot/music"))
        paths.push_back("/usr/share/games/colobot/music/" + n);
    return paths;
}

std::vector<std::string> ListSpeech() {
    std::vector<std::string> paths;
    for (const std::string& n : FilesIn("/usr/share/asterisk/sounds/en_US_f_Allison"))
        paths.push_back("/usr/share/asterisk/sounds/en_US_f_Allison/" + n);
    return paths;
}

const char* SourcePackages() {
    return "sound-theme-freedesktop deepin-sound-theme heroes-sound-effects colobot-common-sounds "
           "asterisk-core-sounds-en-wav";
}

bool ReadMono(const std::string& path, Signal& out, std::string& reason) {
    SndFile file;
    SF_INFO info;
    if (!Open(path, file, info, reason)) return false;
    // A resampling failure also ends as an empty signal and so as the "no audio" reason.
    out = Resample(ReadFrames(file.get(), info.channels, info.frames), double(info.samplerate));
    if (out.empty()) reason = path + ": no audio";
    return !out.empty();
}

bool ReadMonoPiece(const std::string& path, double startSeconds, double seconds, Signal& out, std::string& reason) {
    SndFile file;
    SF_INFO info;
    if (!Open(path, file, info, reason)) return false;
    // The start is in frames at the file's own rate: 10 s into a 48000 Hz file is frame 480000; a
    // start of 0 or below reads from the beginning without seeking.
    const auto start = sf_count_t(startSeconds * info.samplerate);
    if (start > 0 && sf_seek(file.get(), start, SEEK_SET) < 0) {
        reason = path + ": cannot seek";
        return false;
    }
    out =
        Resample(ReadFrames(file.get(), info.channels, sf_count_t(seconds * info.samplerate)), double(info.samplerate));
    if (out.empty()) reason = path + ": no audio";
    return !out.empty();
}

double FileSeconds(const std::string& path) {
    SndFile file;
    SF_INFO info;
    std::string reason;
    // The rate check keeps the division below away from zero.
    if (!Open(path, file, info, reason) || info.samplerate <= 0) return 0.0;
    return double(info.frames) / info.samplerate;
}

// Claiming the input rate is kRate times factor makes soxr emit 1/factor as many samples: at
// 1.015, 44100 samples become about 43448; a factor of exactly 1 returns the input unchanged.
Signal ChangeSpeed(const Signal& in, double factor) {
    // Read at factor times the rate, written at the rate: factor times faster.
    return Resample(in, kRate * factor);
}

Signal TrimQuiet(const Signal& in, double db) {
    // The threshold as a linear amplitude: db 40 gives 0.01 of full scale.
    const float limit = float(std::pow(10.0, -db / 20.0));
    std::size_t first = 0, end = in.size();
    while (first < end && std::fabs(in[first]) < limit) ++first;
    while (end > first && std::fabs(in[end - 1]) < limit) --end;
    // An input quiet throughout leaves first equal to end and yields an empty signal.
    return Signal(in.begin() + std::ptrdiff_t(first), in.begin() + std::ptrdiff_t(end));
}

double Rms(const float* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

bool SameSound(const Signal& a, const Signal& b) {
    const std::size_t shorter = std::min(a.size(), b.size()), longer = std::max(a.size(), b.size());
    // Lengths must agree within 1 % of the longer: against 20000 samples the other needs at least
    // 19800.
    if (double(longer - shorter) > 0.01 * double(longer)) return false;
    constexpr std::ptrdiff_t kLag = 32;
    for (std::ptrdiff_t lag = -kLag; lag <= kLag; ++lag) {
        // A negative lag starts later in a, so the index into b never goes below zero; only the
        // overlap at this lag is summed.
        const std::size_t from = lag < 0 ? std::size_t(-lag) : 0;
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (std::size_t i = from; i < shorter && std::size_t(std::ptrdiff_t(i) + lag) < b.size(); ++i) {
            const double x = a[i], y = b[std::size_t(std::ptrdiff_t(i) + lag)];
            ab += x * y, aa += x * x, bb += y * y;
        }
        // A normalised correlation without mean removal: 1 for a copy at any gain, -1 for an
        // inverted copy, so an inversion never matches and neither does silence.
        if (aa > 0.0 && bb > 0.0 && ab >= 0.98 * std::sqrt(aa * bb)) return true;
    }
    return false;
}

}  // namespace realistic
