#include "sample_learner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "peaks.h"

namespace landmark {

namespace {

constexpr float kTrimDb = 30.0f;       // quiet ends: this far below the loudest frame
constexpr float kPeakRangeDb = 50.0f;  // a sample's peaks: within this of its loudest bin
constexpr double kMinSeconds = 0.1, kMaxSeconds = 40.0;
constexpr float kPrimeGain = 0.01f;  // template smoothers start 20 dB below the sound's mean

bool ReadChannel(const unsigned char* data, std::size_t bytes, const tWAVEFORMATEX& f, unsigned channel, unsigned rate,
                 std::vector<float>& out, std::string& why) {
    if ((f.wFormatTag != 1 && f.wFormatTag != 0xFFFE) || f.wBitsPerSample != 16 || f.nChannels == 0 ||
        f.nBlockAlign < 2u * f.nChannels) {
        why = "is not 16-bit PCM";
        return false;
    }
    if (f.nSamplesPerSec != rate) {
        why = "has a sample rate other than " + std::to_string(rate) + " Hz";
        return false;
    }
    if (channel >= f.nChannels) {
        why = "has no channel " + std::to_string(channel + 1);
        return false;
    }
    const std::size_t n = bytes / f.nBlockAlign;
    out.resize(n);
    const unsigned char* p = data + 2u * channel;
    for (std::size_t i = 0; i < n; ++i, p += f.nBlockAlign)
        out[i] = float(std::int16_t(std::uint16_t(p[0] | (p[1] << 8)))) / 32768.0f;
    return true;
}

// The span between the first and last frames within kTrimDb of the loudest.
// A frame's energy is the sum of its two hops'. The squares of 16-bit
// values are multiples of 2^-30 and a frame's sum stays below 2^11, so
// doubles add them exactly, in any order: lanes of partial sums.
bool Trim(std::vector<float>& pcm) {
    static_assert(kFrame == 2 * kHop, "a frame is two hops");
    constexpr std::size_t kLanes = 4;
    const std::size_t hops = (pcm.size() + kHop - 1) / kHop;
    std::vector<double> hop(hops + 1, 0.0);
    for (std::size_t h = 0; h < hops; ++h) {
        const float* x = pcm.data() + h * kHop;
        const std::size_t n = std::min<std::size_t>(kHop, pcm.size() - h * kHop);
        double lane[kLanes] = {};
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) lane[l] += double(x[i + l]) * x[i + l];
        for (; i < n; ++i) lane[0] += double(x[i]) * x[i];
        hop[h] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    }
    std::vector<double> energy(hops);
    for (std::size_t h = 0; h < hops; ++h) energy[h] = hop[h] + hop[h + 1];
    const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
    if (!(loudest > 0.0)) return false;
    const double quiet = loudest * std::pow(10.0, -kTrimDb / 10.0);
    std::size_t first = 0, last = energy.size() - 1;
    while (energy[first] < quiet) ++first;
    while (energy[last] < quiet) --last;
    const std::size_t begin = first * kHop, end = std::min(pcm.size(), last * kHop + kFrame);
    pcm.assign(pcm.begin() + std::ptrdiff_t(begin), pcm.begin() + std::ptrdiff_t(end));
    return true;
}

// kFrame samples from `at`: in place when the frame lies within, else
// copied to `spare` with zeros past the end.
const float* FrameAt(const std::vector<float>& pcm, std::size_t at, float* spare) {
    if (at + kFrame <= pcm.size()) return pcm.data() + at;
    const std::size_t have = at < pcm.size() ? pcm.size() - at : 0;
    if (have > 0) std::copy(pcm.data() + at, pcm.data() + at + have, spare);
    std::fill(spare + have, spare + kFrame, 0.0f);
    return spare;
}

// Sorts keys below 2^bits (at most 39), least significant digit first (a
// sample's pairs are many and their keys short: far quicker than
// comparing).
void RadixSort(std::vector<std::uint64_t>& keys, unsigned bits) {
    constexpr unsigned kDigit = 13, kMaxDigits = 3;
    constexpr std::uint64_t kMask = (std::uint64_t(1) << kDigit) - 1;
    const unsigned digits = (bits + kDigit - 1) / kDigit;
    // Every digit's counts in one pass over the keys.
    std::vector<std::uint32_t> count(std::size_t(kMaxDigits) << kDigit, 0);
    for (std::uint64_t k : keys)
        for (unsigned d = 0; d < kMaxDigits; ++d) ++count[(std::size_t(d) << kDigit) + ((k >> (d * kDigit)) & kMask)];
    std::vector<std::uint64_t> other(keys.size());
    for (unsigned d = 0; d < digits; ++d) {
        std::uint32_t* c = count.data() + (std::size_t(d) << kDigit);
        std::uint32_t at = 0;
        for (std::size_t v = 0; v <= kMask; ++v) {
            const std::uint32_t n = c[v];
            c[v] = at;
            at += n;
        }
        const unsigned shift = d * kDigit;
        for (std::uint64_t k : keys) other[c[(k >> shift) & kMask]++] = k;
        keys.swap(other);
    }
}

// The largest value, in vector lanes (max_element compares one by one).
float Largest(const float* v, std::size_t n) {
    constexpr std::size_t kLanes = 8;
    float lane[kLanes];
    std::fill(lane, lane + kLanes, n == 0 ? 0.0f : v[0]);
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) lane[l] = v[i + l] > lane[l] ? v[i + l] : lane[l];
    for (; i < n; ++i) lane[0] = v[i] > lane[0] ? v[i] : lane[0];
    return *std::max_element(lane, lane + kLanes);
}

}  // namespace

bool LearnSample(const CFrameAnalyser& analyser, const LandmarkConfig& config, const unsigned char* data,
                 std::size_t bytes, const tWAVEFORMATEX& format, unsigned channel, LearntSample& out,
                 std::string& why) {
    std::vector<float> pcm;
    if (!ReadChannel(data, bytes, format, channel, config.sampleRate, pcm, why)) return false;
    if (!Trim(pcm)) {
        why = "is silent";
        return false;
    }
    const double seconds = double(pcm.size()) / config.sampleRate;
    if (pcm.size() < kFrame + kHop || seconds < kMinSeconds) {
        why = "is shorter than 0.1 s after trimming its quiet ends";
        return false;
    }
    const unsigned frames = unsigned((pcm.size() - kFrame) / kHop + 1);
    if (seconds > kMaxSeconds || frames > kMaxSampleFrames) {
        why = "is longer than 40 s after trimming its quiet ends";
        return false;
    }

    // The check template: normalised mel energies on the hop grid.
    SampleModel& model = out.model;
    model.spanSamples = pcm.size();
    model.frames = frames;
    FrameScratch scratch;
    std::vector<float> frame(kFrame), mel(kMelBands), cells(std::size_t(frames) * kMelBands);
    std::vector<float> energies(std::size_t(frames) * kMelBands), level(kMelBands, 0.0f);
    // Bin powers in dB at every phase: frame j of phase p starts at
    // j * kHop + p * kHop / kPhases. Phase 0's first frames are the
    // template's: one transform gives both. Every value is written before
    // it is read, so the buffer is left uninitialised.
    const unsigned bins = analyser.Bins();
    const std::size_t phaseFrames = (pcm.size() + kHop - 1) / kHop;
    const std::size_t dbCount = kPhases * phaseFrames * bins;
    const std::unique_ptr<float[]> db(new float[dbCount]);
    for (unsigned j = 0; j < frames; ++j) {
        analyser.Analyse(FrameAt(pcm, std::size_t(j) * kHop, frame.data()), scratch, db.get() + std::size_t(j) * bins,
                         energies.data() + std::size_t(j) * kMelBands);
        for (unsigned b = 0; b < kMelBands; ++b) level[b] += energies[std::size_t(j) * kMelBands + b];
    }
    // In a recording the sound follows some background: the smoothers
    // start well below the sound's own mean level, so its onset stands out
    // as it will there.
    for (float& v : level) v = v / frames * kPrimeGain;
    CPcen pcen;
    pcen.Prime(level.data());
    for (unsigned j = 0; j < frames; ++j)
        pcen.Step(energies.data() + std::size_t(j) * kMelBands, cells.data() + std::size_t(j) * kMelBands);
    const float top = Largest(cells.data(), cells.size());
    model.scale = top > 0.0f ? top / 255.0f : 1.0f;
    model.cells.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        model.cells[i] = std::uint8_t(std::lround(std::min(255.0f, cells[i] / model.scale)));

    // Peaks at every phase.
    for (unsigned p = 0; p < kPhases; ++p)
        for (std::size_t j = p == 0 ? frames : 0; j < phaseFrames; ++j) {
            analyser.Analyse(FrameAt(pcm, j * kHop + p * (kHop / kPhases), frame.data()), scratch,
                             db.get() + (p * phaseFrames + j) * bins, nullptr);
        }
    const float loudest = Largest(db.get(), dbCount);
    const float floorDb = std::max(kFloorDb + 1.0f, loudest - kPeakRangeDb);
    const float toneFloor = std::max(kFloorDb + 1.0f, loudest - kToneRangeDb);
    // Phase 0's rows also give the held tones on the template's grid (the
    // loudest few a frame), from the same neighbourhood maxima.
    model.tones.assign(std::size_t(frames) * kTonesPerFrame, 0);
    std::vector<float> mx(bins);
    std::vector<std::pair<float, int>> found;
    const auto tones = [&](std::size_t j, const float* row) {
        found.clear();
        ToneBins(row, mx.data(), bins, toneFloor, [&](int bin, float d) { found.push_back({d, bin}); });
        const std::size_t keep = std::min<std::size_t>(found.size(), kTonesPerFrame);
        std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end(),
                          [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
                              return a.first > b.first || (a.first == b.first && a.second < b.second);
                          });
        for (std::size_t t = 0; t < keep; ++t) model.tones[j * kTonesPerFrame + t] = std::uint16_t(found[t].second);
    };
    CPeakPicker picker(bins, config.peaksPerFrame);
    std::vector<Peak> peaks[kPhases];
    for (unsigned p = 0; p < kPhases; ++p) {
        picker.Reset(floorDb);
        for (std::size_t j = 0; j < phaseFrames; ++j) {
            const float* row = db.get() + (p * phaseFrames + j) * bins;
            if (p > 0 || j >= frames) {
                picker.Push(row, peaks[p]);
                continue;
            }
            CPeakPicker::Neighbourhoods(row, bins, mx.data());
            tones(j, row);
            picker.Push(row, mx.data(), peaks[p]);
        }
        picker.Finish(peaks[p]);
    }

    // Each phase's pairs as the input would show them at each stretch, with
    // the input's grid at that phase: a peak at sample time (j + p / 4)
    // frames lands at (j + p / 4) * stretch - p / 4 frames of its grid.
    // Keyed hash << kRelBits | entry, the entry as the first sample's.
    std::vector<std::uint64_t> own;
    std::size_t peakCount = 0;
    for (const std::vector<Peak>& p : peaks) peakCount += p.size();
    own.reserve(peakCount * config.fanOut * kStretches);
    std::vector<Peak> moved;
    for (unsigned s = 0; s < kStretches; ++s) {
        for (unsigned p = 0; p < kPhases; ++p) {
            moved.clear();
            const double shift = double(p) / kPhases;
            for (const Peak& pk : peaks[p]) {
                const long bin = std::lround(pk.bin / double(kStretch[s]));
                if (bin < 1 || bin > long(bins)) continue;
                const long t = std::lround((double(pk.frame) + shift) * kStretch[s] - shift);
                moved.push_back({std::max(0L, t), int(bin)});
            }
            std::sort(moved.begin(), moved.end(), [](const Peak& a, const Peak& b) {
                return a.frame < b.frame || (a.frame == b.frame && a.bin < b.bin);
            });
            moved.erase(std::unique(moved.begin(), moved.end(),
                                    [](const Peak& a, const Peak& b) { return a.frame == b.frame && a.bin == b.bin; }),
                        moved.end());
            for (std::size_t i = 0; i < moved.size(); ++i)
                PairAnchor(&moved[i], moved.data() + moved.size(), config.fanOut,
                           [&](std::uint32_t hash, std::int64_t tau) {
                               own.push_back((std::uint64_t(hash) << kRelBits) | PackEntry(0, s, unsigned(tau)));
                           });
        }
    }
    // By hash, then entry; the same pair twice counts once.
    static_assert(kHashBits + kRelBits <= 39, "the keys sort in three digits");
    RadixSort(own, kHashBits + kRelBits);
    own.erase(std::unique(own.begin(), own.end()), own.end());
    if (own.empty()) {
        why = "has no distinct spectral peaks to find it by";
        return false;
    }

    out.pairs = StagedPairs{};
    out.pairs.AddAll(own);
    return true;
}

}  // namespace landmark
