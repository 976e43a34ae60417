#pragma once
// Landmark: finds learnt short sounds in a stream of 16-bit PCM samples by
// voting with hashed pairs of spectral peaks, then checks every candidate
// by correlating per-channel-normalised mel energies.
//
// Spectrogram. Frames of 1024 samples (scaled to +-1), Hann-windowed, every
// hop of 512 samples (11.6 ms at 44.1 kHz); frame t covers input samples
// [t * 512, t * 512 + 1024). Powers of bins 1 .. 371 (43 Hz to 16 kHz) in
// dB, floored at -125 dB below a full-scale sine (under the noise of
// 16-bit quantisation, so quiet passages keep their peaks).
//
// Peaks. A bin is a peak when it is the largest in +-3 frames by +-3 bins,
// at least 6 dB above that neighbourhood's mean and above the floor; of a
// frame's peaks the most prominent stay (`peaksPerFrame` of a sample's,
// `inputPeaksPerFrame` of the input's). Each peak (frame t1, bin f1) is
// paired with the next later peaks (t2, f2) in (frame, bin) order with
// 1 <= t2 - t1 <= 48 and |f2 - f1| <= 63 (`fanOut` of them in a sample,
// `inputFanOut` in the input: more, so that a sample's pairs survive
// among the background's peaks); the pair's hash is (f1, f2 - f1, t2 - t1),
// its time t1.
//
// Learning. A sample's quiet ends go (frames more than 30 dB below its
// loudest); what remains (the template span, to the hop) is analysed at
// four phases (frames starting at 0, 128, 256, 384 samples past the hop
// grid), so that one of them lines up within 64 samples with wherever the
// input's grid falls, with peaks within 50 dB of its loudest bin. Each
// phase's hashes are also made as they would sound stretched in time by
// 0.985, 0.9925, 1.0075 and 1.015 (frequencies by the inverse), so that a
// sample played up to 1.5 % faster or slower still votes together;
// identical hashes at identical times count once. Every sample's hashes of
// every stretch go into one index (a table over all 2^22 hash values).
// The check template is the span's mel energies over 96 bands from 40 Hz
// to 16 kHz after per-channel energy normalisation (below; its smoothers
// start 20 dB below the sound's mean level, as after a quiet background),
// kept as bytes.
//
// Votes. Every input hash looks up the index; each entry (sample, stretch,
// time tau) votes for the sample starting at input frame t1 - tau. A hash
// that more than 256 entries share (low rumble and steady tones common to
// many samples: with a thousand samples they would cast most of the votes
// and raise most of the chance candidates) does not vote. Per
// (sample, stretch) the votes of the last few seconds of offsets live in a
// ring. An offset whose votes in three neighbouring frames reach
// `minVotes`, stand out from the offsets around it (z-score over +-24
// frames, the centre's +-3 left out, at least `minZ`) and are the most in
// +-4 frames over all stretches of the sample becomes a candidate. A
// sound that repeats itself (ringing, a steady tone) votes nearly as much
// a period off as at its own offset, so its z-score stays low however
// many votes agree: an offset with at least five times `minVotes`, 2.5
// times the mean of the offsets around it and a z-score of 1 counts too
// (with the slid rule below, over 21 realistic sets: found 804 to 815 of
// 924 plain, 800 to 816 MP3, 785 to 795 at changed speed, 525 to 567 in
// a room, false finds within one of before; on a fresh pair the room 59
// to 60 of 88, the rest unchanged. Three or four times found up to 14
// more in the room but checked 1.3 times the candidates with 1000
// samples).
//
// Weak samples. A sample with fewer than 400 unstretched hashes, or fewer
// than 400 a second of its span (short or tonal sounds), cannot vote
// reliably; its template, pooled to 24 bands, also slides over the
// input's normalised energies frame by frame, and a local maximum (+-4
// frames) of that correlation of at least 0.7 where the input holds at
// least half the sample's held tones is a candidate too (unstretched). A
// sample's held tones are per template frame its loudest bins, at most 4,
// within 30 dB of its loudest, that top their +-3 bins and stand 6 dB
// above their mean; one counts as held within 1.25 % of its bin (at least
// a bin), at the best of the alignments +-1. Its cost grows with the weak
// samples' total length. Only weak samples slide: sliding every sample's
// onset at 0.65 found more in reverberant rooms on the sets it was chosen
// on, and a likeness of 0.6 where 85 % of the tones are held found a few
// more short tonal inserts, but on fresh recordings both cost more in
// false finds than they found. F1 at one threshold over 17 realistic
// sets, with both against without: plain 0.89 / 0.91, room 0.76 / 0.72;
// over four sets fresh to both: plain 0.80 / 0.89, room 0.69 / 0.74.
// The minimum was 0.8 until slid candidates weighed their background up
// to long templates (Check): at 0.7, over 21 realistic sets, plain F1 0.92
// to 0.93 (815 to 821 of 924 found, 27 to 25 false), MP3 0.92 to 0.93,
// speed 0.91 to 0.92, room 0.74 to 0.77; on four fresh sets plain 0.90 to
// 0.92 (147 to 154 of 176, 5 to 6 false), MP3 0.89 to 0.91, speed 0.89 to
// 0.90, room 0.76 to 0.77.
//
// Check. Per-channel energy normalisation (PCEN) of the mel energies E:
// a smoother M <- (1 - s) M + s E per band (s = 0.1 per hop), then
// P = (E / (eps + M)^0.8 + 2)^0.5 - 2^0.5. The template, stretched to the
// candidate's stretch (time by the stretch, mel bands by the inverse
// frequency scale), is correlated with the input's P over its span at
// every alignment within +-6 frames of the candidate's offset (refined to
// half a frame); the neighbouring stretches are tried within a frame of
// that alignment. The correlation r is the mean of two Pearson
// correlations: over all cells, and over the template's upper half of
// cells (negative counts as 0). The best stretch and alignment give the
// find's span. A find must then stand out from the background around it:
// b is the highest r of the same template at the alignments 8, 10, .. 40
// frames either side (those within the input), weighed by w, 1 up to 20
// template frames (stretched) and falling linearly to 0 at 100, since
// short templates reach high r by chance on busy backgrounds while long
// ones seldom do and their near alignments overlap their own sound; the
// score is max(0, (r - w b) / (1 - w b)), in 0 .. 1 (r itself from 100
// frames, 1.16 s, on). A short sound repeated within about half a second
// of itself scores low for that reason. A slid candidate has no votes
// behind it, only its likeness, and long tonal samples slid over music
// resemble it almost as well as their own inserts: its w falls to 0 only
// at 300 frames (3.5 s).
//
// Finds. Candidates of one sample whose spans overlap by at least half the
// shorter keep only the higher score (ties: the earlier); every remaining
// candidate that scores at least the sample's threshold is a find. No
// other rule depends on the threshold, so a search at threshold T finds
// exactly the finds of a search at any lower threshold that score at
// least T. Across samples nothing is arbitrated here.
//
// Finds arrive when the input is about a sample's length plus 1.5 s past
// their end (Flush() at the end of the input decides the rest), in the
// order of their start within one Process or Flush call. Results do not
// depend on how the caller cuts the input into calls. A find must lie
// wholly within the input.
//
// Memory: the index (16 MiB of bucket offsets plus 4 bytes per stored
// hash; while learning, about 3 bytes per hash staged until a matcher
// attaches and the index is made), the templates (96 bytes per 11.6 ms of
// sample), per (sample, stretch) a ring of 8 bytes per frame of its span
// plus 3 s; per stream a few seconds of spectra and normalised energies.
// Nothing grows with the input.
//
// Usage:
//   CLandmarkSet set;
//   set.Init(LandmarkConfig{});
//   LandmarkRefusal why;
//   if (!set.AddSample(pcm, bytes, sampleFormat, 0, &why)) report(why.text);
//   CLandmarkMatch m;
//   m.Init(LandmarkConfig{});
//   m.AttachSamples(set);
//   m.SetThreshold(0.5f);
//   m.SetWaveParam(inputFormat);
//   for each block: if (m.Process(block, n)) { read GetFind(i) ...; m.ClearFinds(); }
//   if (m.Flush()) { ... }
//
// All calls on one matcher from one thread, except that the work of a
// block may be spread over threads the caller lends (SetParallel): the
// analysis of its frames, the peak picking and voting beside the mel rows
// and the weak samples' sliding, and the checks of its candidates, each part
// its own, with results the same to the bit. No operation throws except
// on exhausted memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "wave_format.h"

#ifndef LANDMARK_API
#define LANDMARK_API __attribute__((visibility("default")))
#endif

struct LandmarkConfig {
    unsigned sampleRate = 44100;       // 8000 .. 192000; analysis sizes stay in samples
    unsigned peaksPerFrame = 5;        // per frame of a sample, 1 .. 32
    unsigned fanOut = 6;               // later peaks paired with each of a sample's, 1 .. 32
    unsigned inputPeaksPerFrame = 10;  // per frame of the input, 1 .. 32
    unsigned inputFanOut = 12;         // later peaks paired with each of the input's, 1 .. 32
    unsigned minVotes = 8;             // votes in three neighbouring offsets, >= 2
    float minZ = 8.0f;                 // > 0
};

// Why a sample was refused, in words for the user.
struct LandmarkRefusal {
    std::string text;
};

struct LandmarkFind {
    unsigned short index = 0;       // sample, in learning order
    float score = 0.0f;             // verified correlation, 0 .. 1
    std::uint64_t startSample = 0;  // input samples before the placed template span
    std::uint64_t endSample = 0;    // input samples up to its end
    float stretch = 1.0f;           // placed span over the template span
};

// Lends threads to the analysis of a block: Run must call work(ctx, part)
// once for every part in 0 .. parts - 1 (any order, any threads) and
// return when all have returned.
class ILandmarkParallel {
public:
    virtual void Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) = 0;

protected:
    ~ILandmarkParallel() = default;
};

// One recording for CLandmarkSet::AddSamples: what AddSample takes, and
// its outcome.
struct LandmarkSampleSource {
    const unsigned char* data = nullptr;
    std::size_t byteCount = 0;
    tWAVEFORMATEX format{};
    unsigned channel = 0;
    int learnt = 0;       // set by AddSamples: 1 learnt, 0 refused
    LandmarkRefusal why;  // set by AddSamples: why refused (empty when learnt)
};

namespace landmark {
class CSampleSet;
class CEngine;
}  // namespace landmark

// Learnt samples that several matchers share read-only. Learning (Init,
// AddSample, AddSamples) on one thread with no other call meanwhile; the const calls,
// AttachSamples included, from any number of threads at once. A matcher
// that attached the set keeps what it attached alive.
class LANDMARK_API CLandmarkSet {
public:
    CLandmarkSet();
    ~CLandmarkSet();
    CLandmarkSet(const CLandmarkSet&) = delete;
    CLandmarkSet& operator=(const CLandmarkSet&) = delete;

    // 1 ready; 0 for a configuration outside the ranges above. Forgets
    // what was learnt.
    int Init(const LandmarkConfig& config);
    const LandmarkConfig& Config() const;
    // Learns channel `channel` of 16-bit PCM `data` in `format` (the
    // configured rate) as the next sample. 1 learnt; 0 refused with the
    // reason in `why`: wrong format, silent, shorter than 0.1 s or longer
    // than 40 s after trimming, or without a single landmark.
    int AddSample(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
                  LandmarkRefusal* why = nullptr);
    // Learns `count` recordings as the next samples, in order, exactly as
    // AddSample on each in turn: the same samples, index, outcomes and
    // reasons. Sets each entry's `learnt` and `why`; returns how many were
    // learnt. With `threads` 2 or more, up to threads - 1 threads of its
    // own learn recordings meanwhile (each recording whole on one thread,
    // its data read there; the call returns when all are done); should
    // one not start, the others and the caller's do it all. The
    // recordings' data must stay unchanged until it returns.
    int AddSamples(LandmarkSampleSource* sources, std::size_t count, unsigned threads = 1);
    std::size_t SampleCount() const;
    std::uint64_t SampleSpanSamples(std::size_t index) const;  // template span; 0 out of range
    std::size_t HashCount() const;                             // stored hashes, all stretches
    // Bytes held by the learnt samples and their index.
    std::size_t MemoryBytes() const;

private:
    friend class CLandmarkMatch;
    std::unique_ptr<landmark::CSampleSet> m_set;
};

class LANDMARK_API CLandmarkMatch {
public:
    CLandmarkMatch();
    ~CLandmarkMatch();
    CLandmarkMatch(const CLandmarkMatch&) = delete;
    CLandmarkMatch& operator=(const CLandmarkMatch&) = delete;

    // 1 ready; 0 for a configuration outside the ranges. Forgets samples
    // and the stream.
    int Init(const LandmarkConfig& config);
    const LandmarkConfig& Config() const;
    // Takes the set's samples (shared) in place of any before, each with
    // the default threshold. Returns how many; 0 when the configurations
    // differ or the set is empty.
    int AttachSamples(const CLandmarkSet& set);
    std::size_t SampleCount() const;
    std::uint64_t SampleSpanSamples(std::size_t index) const;

    void SetThreshold(float threshold);  // every sample; default 0.5
    void SetThreshold(std::size_t index, float threshold);
    static bool PassesThreshold(float score, float threshold) { return score >= threshold; }

    // Input format; the first channel of each nBlockAlign-byte frame is
    // used. Default mono. 0 refused (not 16-bit, rate differs, align < 2).
    int SetWaveParam(const tWAVEFORMATEX& format);

    // Feeds little-endian PCM; a trailing partial sample frame is kept. 1
    // if at least one find is waiting.
    int Process(const unsigned char* data, std::size_t byteCount);
    // Decides everything still pending (end of the input). 1 if finds
    // wait. Restart before feeding another stream.
    int Flush();
    // A new stream: pending input, votes and finds go; samples and
    // thresholds stay.
    void Restart();

    // Every find that ends at or before this many input samples has been
    // handed over (all of them after Flush): later ones end after it.
    std::uint64_t SettledSamples() const;

    std::size_t GetFindCount() const;
    LandmarkFind GetFind(std::size_t index) const;  // value-initialised out of range
    void ClearFinds();
    // Candidates checked so far in this stream (for tuning the vote rule).
    std::uint64_t CandidateCount() const;

    // Optional; must outlive its use (nullptr detaches).
    void SetParallel(ILandmarkParallel* parallel, unsigned parts);

    std::uint64_t SamplesFed() const;
    // Bytes this matcher holds of its own (not the attached set).
    std::size_t MemoryBytes() const;

private:
    std::unique_ptr<landmark::CEngine> m_engine;
};
