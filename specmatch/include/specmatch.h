#pragma once
// Specmatch: finds learnt short sounds in a stream of 16-bit PCM samples by
// correlating mel spectrogram templates.
//
// Features. Every `hop` input samples a frame of the newest `frameSize`
// samples (scaled to +-1) is Hann-windowed and transformed (FFTW, single
// precision). The bin powers |X_k|^2 are summed into `bands` triangular
// bands equally spaced on the mel scale from lowHz to highHz. Defaults at
// 44100 Hz: frames of 1024 samples (23.2 ms), hop 512 (11.6 ms), 40 bands
// from 40 Hz to 16 kHz. Frame i covers input samples [i * hop, i * hop +
// frameSize); the first frame completes with the frameSize-th sample.
//
// Band values, by default per-channel energy normalisation (PCEN): with
// E(t) the band power over a full-scale sine's band power, times
// 10^(pcenGainDb / 10), plus 10^(pcenFloorDb / 10), each band keeps a
// first-order smoother M and gives
//     M(t) = (1 - s) M(t - 1) + s E(t),   M(0) = E(0)
//     v(t) = (E(t) / M(t)^alpha + delta)^r - delta^r
// (s = pcenSmooth 0.35, alpha = pcenAlpha 0.5, delta = pcenDelta 2,
// r = pcenRoot 0.5, gain 0 dB, floor -50 dB; in float, frame after frame,
// the smoother carrying over from one call and block to the next; a
// template's from the start of its sample). With pcenTimeSmooth each band's
// values are then smoothed in time, y(t) = (v(t) + 2 v(t - 1) + v(t - 2)) / 4
// (a stream's first frame standing for the two before it), for the live
// input and the templates alike. Dividing by the smoothed level
// takes stationary music, hum and noise out and keeps onsets; the floor
// keeps a sample's digital silence from driving M to zero, after which
// its first onset would swamp the template. With alpha < 1 the values
// depend on the level, so a sample is first brought to one level: its
// band powers are scaled so that its loudest frame's summed band power is
// a full-scale sine's band power times 10^(pcenSampleDb / 10) (0 dB); a
// quiet sample file and a loud one give the same template. With pcen =
// false a band value is instead v = ln(p + floor), the floor `floorDb`
// below a full-scale sine's band power (the matcher's only features before
// PCEN; with lowHz 150, highHz 12000 and templatePhases 1 it gives those
// results again).
//
// Why PCEN and these values (realistic-report, F1 at the best threshold
// over realistic sets of seeds 1 to 3, the whole patch scored: effects at -3 to +12 dB in music
// and speech, 132 inserts, plain variant): log bands 0.34 (seeds 1, 2);
// PCEN with alpha 0.75 and samples at their file's level 0.68; alpha 0.6
// 0.75, 0.5 0.75, 0.4 0.60; samples at one level with alpha 0.5: 0 dB
// 0.77 (all variants better: MP3 0.68 -> 0.76, speed 0.62 -> 0.70, reverb
// 0.33 -> 0.46), -10 dB 0.76, -20 dB 0.74 (-30 dB: quiet samples have no
// variation left); with alpha 0.75 one level helps less (0.68 - 0.74).
// Around alpha 0.5 and 0 dB: s 0.1 0.75, 0.2 0.75, 0.5 0.73; delta 1
// 0.78, 4 0.72; r 0.3 0.66, 0.7 0.79, 1 0.73; floor -40 dB 0.73, -60 dB
// 0.75; gain -10 dB and +10 dB worse. alpha 1/2 and r 1/2 are one square
// root each, a tenth of pow's work; r 0.7 was not worth pow.
// On held-out seeds 11 and 12, never looked at while choosing, the gain is
// gone: samples at their file's level with alpha 0.75 0.69 plain, 0.69 at
// changed speed, 0.40 reverberant; these values 0.68, 0.65, 0.43. What
// stays is that a sample file's level no longer matters (a quiet one was
// found worse, or refused as without variation).
// On the look-alike set PCEN finds 12 of 12 with none false at 0.80 to
// 0.95 (the log bands lost the tone sequences: their clean samples' silent
// gaps sat on the log floor and dominated the template).
//
// Why these (measured with `lookalike-report --sweep 1`, frames of 512,
// 1024, 2048 and hops of 128, 256, 512): the hop changed neither found nor
// false finds on the look-alike and demo sets, and every halving of it
// doubles the work, so the hop is half a frame (the Hann windows still
// overlap to a flat sum). Frames of 512 found 12 of 12 look-alikes at best
// but lost demo insertions below 0.75; frames of 2048 found 12 with more
// false finds at 0.70 and cost a fifth more; 1024 is between them (11 of
// 12, none false, at 0.80; all 15 demo insertions from 0.65 to 0.75).
//
// Learning. With templatePhases P > 1 a sample's band values (after PCEN)
// and summed band powers are the means over P framings of it, shifted by
// (2p + 1 - P) hop / (2P) samples for p = 0 .. P - 1 (silence filling in,
// each framing with the sample's own number of frames), so a template is
// what an insert gives on average wherever it falls between the hops.
// A template is a sample's feature patch with its quiet ends
// trimmed: a frame is quiet when its summed band power is more than
// `trimDb` (30 dB) below the loudest frame's. Of what remains (M frames,
// at least kMinTemplateFrames, at most maxTemplateFrames) only its scored
// bands stay: the K = min(scoredBands, bands) bands with the highest mean
// value over the patch (the lower band first among equals). Those K bands
// and M frames are centred and scaled to unit norm together; each band's
// mean of the result is kept, and a template whose bands are all steady
// over its frames is refused (with bandCentred: nothing to correlate).
//
// Matching. For each template and each live frame t >= M - 1 the score is
// the Pearson correlation of the template with the live patch of frames
// t - M + 1 .. t over the template's scored bands S, raised to the
// template's exponent g = (kScorePivotFrames / M)^lengthExponent:
//     D(t)   = sum over b in S, j of T'(b,j) x(b, t-M+1+j)
//     r1(t)  = D(t) / sqrt(Sxx - Sx^2 / (K M))
//     r2(t)  = (D(t) - sum over b in S of mu_b Sx_b) / (|T' - mu| sqrt(Sxx - sum over b of Sx_b^2 / M))
//     r(t)   = min(r1, r2) (bandCentred; r1 alone without)
//     score(t) = r(t)^g
// with T' the normalised template, mu_b its mean in band b, |T' - mu| its
// norm with those means removed, and Sx_b, Sxx the patch's sums of values
// and of squares in band b and over S (per-band running sums in double;
// Sx the sum of the Sx_b). r2 is the correlation with every band of
// template and patch centred on its own mean: only the shapes in time
// count. A patch whose spread Sxx - Sx^2 / (K M) is at most 1e-9 K M
// (flat: silence) scores 0, and so does r2 when its spread about the band
// means is; negative r counts as 0. The sums are formed in the frequency domain:
// the live band values are cut into blocks of `blockFrames` frames; per
// block every band is transformed once over time (overlap-save, one
// forward transform set per transform size, shared by all templates),
// each template multiplies its scored bands' spectra in and sums them,
// and one inverse transform per template gives its block of
// correlations. Results agree with the direct sum to float precision and
// do not depend on how the caller cuts the input into calls.
//
// Why the strongest bands and the exponent (realistic-report, realistic
// sets of seeds 1 to 3, plain variant, F1 at the best threshold): the
// whole patch scored 0.77. A short effect whose energy sits in a few bands
// is mostly "nothing" elsewhere, and music or speech there lowered its
// correlation to 0 even at +5 dB; scored on its 10 strongest of 40 bands
// it is found (8 bands 0.79, 10 0.82, 12 0.82, a quarter of the cells by
// value 0.77). Fewer values let short templates correlate better by
// chance, so r is raised to a power above 1 for templates shorter than
// kScorePivotFrames and below 1 for longer ones: exponent 0 0.77, 0.25
// 0.82, 0.4 0.78. Scoring only the template's strongest cells (not whole
// bands) found as many but needed two more correlations per template.
// Other variants at these values: MP3 0.81, speed 0.75, reverberant 0.40.
// Held out (never looked at while choosing): seeds 11 and 12 plain 0.73
// (0.68 with the whole patch), seeds 41 and 42 0.82 (0.67).
//
// Why the lower of r1 and r2 (same sets and measure): r1 takes the levels
// across the bands for part of a match, and those levels say little: a
// low percussive sample matched every beat of the music under it, and
// normalised energies compress a loud band less than a quiet one, so the
// levels across the bands change with the input's level while each band's
// shape in time stays. r1 alone 0.82 (97 found, 8 false); r2 alone 0.84;
// their mean 0.84, geometric mean 0.84; the lower of the two 0.85 (101
// found, 6 false), MP3 0.81 -> 0.83, speed 0.75 -> 0.78, reverberant 0.40
// -> 0.43, and each sample's own threshold from the first half no longer
// collapses here (0.41 -> 0.89; on held-out sets it still varies: 11 12
// 0.72 -> 0.56, 41 42 0.76 -> 0.72, 55 56 0.32 -> 0.47). With it the exponent stays best at 0.25 (0.15
// 0.82, 0.35 0.82) and so do 10 bands (8 0.77, 12 0.84). Bands chosen by
// their variance in time or their mean square instead of their mean did
// no better (0.82, 0.83), nor did other PCEN values (s 0.25 or 0.5, alpha
// 0.6, delta 1.5, r 0.6, floor -60 dB, all 0.81 to 0.83). r2 costs two
// more sums per band and frame beside r1's; no transform.
// Held out: seeds 11 and 12 plain 0.73 -> 0.79 (MP3 0.79, speed 0.78,
// reverberant 0.46); seeds 41 and 42 0.82 -> 0.80 (0.79, 0.75, 0.45);
// seeds 55 and 56, never looked at before, 0.72 -> 0.76 (0.76, 0.77, 0.44).
//
// Why smoothing in time and several framings (same sets and measure): an
// insert's frames fall anywhere between the hops, and a short click or a
// noisy effect gives other band powers at another offset: a realistic
// insert scored 0.67 to 0.92 by where it fell. Smoothed (1 2 1) / 4 and
// the template the mean of 4 framings: plain 0.85 -> 0.89 (101 -> 105
// found, 6 -> 0 false), MP3 0.83 -> 0.88, speed 0.78 -> 0.86, reverberant
// 0.43 -> 0.56. Each alone: smoothing 0.87, 4 framings 0.87; smoothing
// (1 1) / 2 0.87, (1 1 1) / 3 0.85, (1 4 6 4 1) / 16 0.85; 2 framings
// 0.88, 8 0.89 (the same finds as 4). Neither costs the search anything
// worth measuring (three multiply-adds per value; learning runs P times).
// A floor relative to the input's running level instead of -50 dB (an
// automatic gain before PCEN) found fewer (0.66 to 0.81), and so did a
// lower floor for the input alone (-60 to -90 dB: 0.79 to 0.83; both
// measured before the smoothing, against 0.85).
// Held out: seeds 11 and 12 plain 0.79 -> 0.84, MP3 0.79 -> 0.84, speed
// 0.78 -> 0.83; seeds 41 and 42 plain 0.80 -> 0.89; seeds 65 and 66, only
// confirmed on, 0.76 -> 0.80 (MP3 0.75 -> 0.80, speed 0.68 -> 0.76).
//
// Finds. Template k is found at frame t when r(t) >= its threshold and t
// is a local maximum (r(t) > r(t-1), r(t) >= r(t+1)); after a find it is
// held for its own length: no find at frames t + 1 .. t + M - 1. A block's
// frames are scored when the block is complete, so finds arrive up to
// blockFrames (about 12 s) late; Flush() scores the frames still pending at
// the end of the input. Each find carries the template index (learning
// order), its score and the input sample count where its patch ends.
//
// Memory: the templates' spectra (K * (N/2 + 1) complex values each, N
// the smallest 2^k or 3 * 2^k >= blockFrames + M - 1: about 62 kB for a
// sample of 1 to 6 s, 83 kB up to 12 s with the defaults) plus,
// per transform length, N frames of history and their spectra, the
// per-band running sums (B rows of maxTemplateFrames + blockFrames + 1
// doubles, twice: 1.6 MB), and one block of input samples; nothing
// grows with the input length.
//
// Usage:
//   CSpecMatch m;
//   if (!m.Init(SpecConfig{})) return;
//   SpecRefusal why;
//   if (!m.AddTemplate(pcm, bytes, sampleFormat, 0, &why)) report(why.text);
//   m.SetThreshold(0.7f);
//   m.SetWaveParam(inputFormat);
//   for each block: if (m.Process(block, n)) { read GetFind(i) ...; m.ClearFinds(); }
//   if (m.Flush()) { ... }
//
// All calls on one object from one thread, except that the work of one
// block (its frames, its forward transforms, its templates) may be spread
// over threads the caller lends (SetParallel); the results are the same
// to the bit as on one thread.
// No operation throws except on exhausted memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wave_format.h"

#ifndef SPECMATCH_API
#define SPECMATCH_API __attribute__((visibility("default")))
#endif

struct SpecConfig {
    unsigned sampleRate = 44100;
    unsigned frameSize = 1024;  // samples per frame; a power of two, 64 .. 16384
    unsigned hop = 512;         // samples between frames; 1 .. frameSize
    unsigned bands = 40;        // 2 .. 128
    float lowHz = 40.0f;        // 0 <= lowHz < highHz <= sampleRate / 2
    float highHz = 16000.0f;
    float floorDb = -100.0f;            // below a full-scale sine's band power
    float trimDb = 30.0f;               // quiet ends of a sample: this far below its loudest frame
    unsigned blockFrames = 1024;        // frames scored per block; 16 .. 65536
    unsigned maxTemplateFrames = 1536;  // 17.8 s
    // Band values by per-channel energy normalisation (true) or as the
    // log of the band power (false, with floorDb); see above.
    bool pcen = true;
    float pcenSmooth = 0.35f;    // s: the smoother's weight per frame, 0 < s <= 1
    float pcenAlpha = 0.5f;      // alpha: how much of the smoothed level divides out, 0 .. 1
    float pcenDelta = 2.0f;      // delta > 0
    float pcenRoot = 0.5f;       // r: compression, 0 < r <= 1
    float pcenGainDb = 0.0f;     // E = band power over a full-scale sine's, raised by this
    float pcenFloorDb = -50.0f;  // added to E (relative to that sine), so M never reaches 0
    float pcenSampleDb = 0.0f;   // a sample's loudest frame, relative to that sine, before PCEN
    bool pcenTimeSmooth = true;  // each band's values (1 2 1) / 4 over frames t - 2 .. t
    // Scoring: a template is correlated over its scoredBands strongest
    // bands (at most `bands`; all of them: the whole patch), and r is
    // raised to (kScorePivotFrames / M)^lengthExponent (0: r itself).
    unsigned scoredBands = 10;     // >= 1
    float lengthExponent = 0.25f;  // 0 .. 2
    // r is the lower of the Pearson correlation over those bands and the
    // one with each band centred on its own mean (false: the first alone).
    bool bandCentred = true;
    // A template's band values are the mean of this many framings of its
    // sample, shifted evenly over one hop (1: one framing); 1 .. hop.
    unsigned templatePhases = 4;
};

constexpr unsigned kMinTemplateFrames = 4;
constexpr unsigned kScorePivotFrames = 50;  // a template this long keeps its r

// Why AddTemplate refused a sample, in words for the user.
struct SpecRefusal {
    std::string text;
};

struct SpecFind {
    unsigned short index = 0;     // template, in learning order
    float score = 0.0f;           // r^g over the scored bands (see above), 0 .. 1
    std::uint64_t endSample = 0;  // input samples up to the end of the matched patch
};

// Per-hop scores of every template, for callers that record them (tuning).
// Called once per template and block with the block's scores (first frame
// number and count); from the thread that matched the template.
class ISpecScoreSink {
public:
    virtual void Scores(unsigned short index, std::uint64_t firstFrame, const float* scores, std::size_t count) = 0;

protected:
    ~ISpecScoreSink() = default;
};

// Lends threads to the work of a block (three steps, four with PCEN, one
// Run each): Run must call work(ctx, part) once for every part in 0 .. parts - 1 (in any
// order, on any threads, concurrently or not) and return when all have
// returned. Keep the threads between calls: a Run comes every couple of
// seconds of input.
class ISpecParallel {
public:
    virtual void Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) = 0;

protected:
    ~ISpecParallel() = default;
};

namespace specmatch {
class CSpecEngine;
class CTemplateSet;
}  // namespace specmatch

// Learnt templates that several matchers share read-only (a batch of
// inputs on several threads learns its samples once). Learning here gives,
// bit for bit, the template a matcher of the same configuration learns
// with AddTemplate, and a matcher that attaches the set finds what one
// that learnt the same samples itself finds. Attaching shares the
// templates, it does not copy them: each lives as long as the set or any
// matcher that attached it.
//
//   CSpecTemplateSet set;
//   set.Init(SpecConfig{});
//   set.AddTemplate(pcm, bytes, format, 0, &why);   // once per sample
//   for each matcher, on any thread: m.Init(SpecConfig{}); m.AttachTemplates(set);
//
// Learning (Init, AddTemplate) on one thread with no other call on the set
// meanwhile; the const calls, AttachTemplates included, from any number of
// threads at once.
class SPECMATCH_API CSpecTemplateSet {
public:
    CSpecTemplateSet();
    ~CSpecTemplateSet();
    CSpecTemplateSet(const CSpecTemplateSet&) = delete;
    CSpecTemplateSet& operator=(const CSpecTemplateSet&) = delete;

    // As CSpecMatch::Init, for learning; forgets templates learnt before.
    int Init(const SpecConfig& config);
    const SpecConfig& Config() const;
    // As CSpecMatch::AddTemplate (same refusals, same words).
    int AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
                    SpecRefusal* why = nullptr);
    std::size_t TemplateCount() const;
    unsigned TemplateFrames(std::size_t index) const;            // M; 0 out of range
    std::uint64_t TemplateSpanSamples(std::size_t index) const;  // 0 out of range

private:
    friend class CSpecMatch;
    std::unique_ptr<specmatch::CTemplateSet> m_set;
};

class SPECMATCH_API CSpecMatch {
public:
    CSpecMatch();
    ~CSpecMatch();
    CSpecMatch(const CSpecMatch&) = delete;
    CSpecMatch& operator=(const CSpecMatch&) = delete;

    // 1 ready; 0 for a configuration outside the ranges above (the object
    // is then unusable until a good Init). Forgets templates and the stream.
    int Init(const SpecConfig& config);
    const SpecConfig& Config() const;

    // Learns channel `channel` of 16-bit PCM `data` in `format` (its rate
    // must equal the configured one) as the next template, with the current
    // default threshold. 1 learnt; 0 refused, with the reason in `why` if
    // given: wrong format, shorter than a frame, silent, too short or too
    // long after trimming, or without any variation. Only before the first
    // Process call of a stream.
    int AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
                    SpecRefusal* why = nullptr);
    // Appends all templates of `set` as the next ones, shared, with the
    // current default threshold. Returns how many: 0 when the set's
    // configuration is not this matcher's, the set is not initialised, the
    // input has started, or the indices would pass 65535.
    int AttachTemplates(const CSpecTemplateSet& set);
    std::size_t TemplateCount() const;
    unsigned TemplateFrames(std::size_t index) const;  // M; 0 out of range
    // Input samples a template spans: (M - 1) * hop + frameSize.
    std::uint64_t TemplateSpanSamples(std::size_t index) const;

    // All templates (and those learnt later), or one.
    void SetThreshold(float threshold);
    void SetThreshold(std::size_t index, float threshold);

    // The find rule in its parts, for callers that replay recorded scores
    // (tuning): frame t scoring r is a candidate when IsPeak(r(t - 1), r,
    // r(t + 1)), with r(-1) = 0 and r = -1 past the end of the input (no
    // threshold changes that), and a find at threshold T when it is also
    // PassesThreshold(r, T) and lies past the hold of the previous find.
    static bool IsPeak(float before, float r, float next) { return r > 0.0f && r > before && r >= next; }
    static bool PassesThreshold(float r, float threshold) { return r >= threshold; }

    // Input format; the first channel of each nBlockAlign-byte frame is
    // used. Default mono. 0 refused (not 16-bit, rate differs, align < 2).
    int SetWaveParam(const tWAVEFORMATEX& format);

    // Feeds little-endian PCM; a trailing partial frame is kept for the
    // next call. 1 if at least one find is waiting in the list.
    int Process(const unsigned char* data, std::size_t byteCount);
    // Scores the frames still pending (end of input). 1 if finds wait.
    int Flush();
    // Starts a new stream: pending samples, frames, holds and finds go;
    // templates and thresholds stay.
    void Restart();

    std::size_t GetFindCount() const;
    SpecFind GetFind(std::size_t index) const;  // value-initialised out of range
    void ClearFinds();

    // Optional; both must outlive their use (nullptr detaches).
    void SetScoreSink(ISpecScoreSink* sink);
    void SetParallel(ISpecParallel* parallel, unsigned parts);

    std::uint64_t SamplesFed() const;

private:
    std::unique_ptr<specmatch::CSpecEngine> m_engine;
};
