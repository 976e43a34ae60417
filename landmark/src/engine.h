#pragma once
// One stream: frames, peaks, pairs, votes, checks and finds.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis.h"
#include "checker.h"
#include "landmark.h"
#include "peaks.h"
#include "sample_set.h"
#include "slider.h"
#include "vote_board.h"

namespace landmark {

class CEngine final : private IMelRows {
public:
    bool Init(const LandmarkConfig& config);
    const LandmarkConfig& Config() const { return m_config; }
    int Attach(std::shared_ptr<const Learnt> learnt);
    std::size_t SampleCount() const { return m_learnt ? m_learnt->samples.size() : 0; }
    std::uint64_t SpanSamples(std::size_t i) const { return i < SampleCount() ? m_learnt->samples[i]->spanSamples : 0; }
    void SetThreshold(float t);
    void SetThreshold(std::size_t i, float t);
    bool SetWaveParam(const tWAVEFORMATEX& f);
    bool Process(const unsigned char* data, std::size_t bytes);
    bool Flush();
    void Restart();
    const std::vector<LandmarkFind>& Finds() const { return m_finds; }
    void ClearFinds() { m_finds.clear(); }
    std::uint64_t Candidates() const { return m_candidates; }
    void SetParallel(ILandmarkParallel* p, unsigned parts) {
        m_parallel = p;
        m_parts = p ? std::max(1u, parts) : 1;
    }
    std::uint64_t SamplesFed() const { return m_fed; }
    std::uint64_t Settled() const { return m_settled; }
    std::size_t Bytes() const;

private:
    struct Held {
        bool has = false;
        LandmarkFind find;
    };

    const float* Row(std::int64_t frame) const override {
        return m_melRing.data() + std::size_t(std::uint64_t(frame) & m_ringMask) * kMelBands;
    }
    const float* Lanes(std::int64_t frame) const override {
        return m_laneRing.data() + std::size_t(std::uint64_t(frame) & m_ringMask) * 2 * kRowLanes;
    }
    // A candidate's check: its best stretch (of the voted one and its
    // neighbours) and alignment.
    struct Verdict {
        Checked checked;
        unsigned stretch = 0;
    };
    Verdict CheckOne(const Candidate& c, std::int64_t oldest) const;
    // Analyses the next `frames` frames, picks their peaks and votes the
    // anchors they complete (`last`: all that remain), and slides the weak
    // samples over them.
    void AnalyseChunk(std::size_t frames, bool last);
    static void AnalysePart(void* ctx, unsigned part);
    static void DecidePart(void* ctx, unsigned part);
    static void StagePart(void* ctx, unsigned part);
    void RowsAndSliding(std::size_t frames);
    static void CheckPart(void* ctx, unsigned part);
    // Pairs the anchors whose later frames are all decided (`all`: every
    // one left), for VoteAnchors to vote.
    void PairAnchors(bool all);
    static void PairPart(void* ctx, unsigned part);
    void VoteAnchors(bool all);
    struct Lookup;
    void VoteLookups(Lookup* batch, std::size_t count);
    void Decide(bool all);
    void Offer(const LandmarkFind& f);
    void Emit(const LandmarkFind& f);
    std::size_t CallStart();

    LandmarkConfig m_config;
    bool m_ready = false;
    std::unique_ptr<CFrameAnalyser> m_analyser;
    std::unique_ptr<CTemplateCache> m_templates;
    std::shared_ptr<const Learnt> m_learnt;
    std::vector<float> m_thresholds;
    CVoteBoard m_board;
    CSlider m_slider;
    std::vector<Candidate> m_slid;                    // from the slider, waiting as voted ones do
    std::vector<std::vector<Candidate>> m_slidParts;  // each part's, before they join m_slid
    CPcen m_pcen;

    unsigned m_align = 2;
    std::vector<unsigned char> m_partial;  // bytes of an unfinished sample frame
    std::vector<std::int16_t> m_pcm;       // the first channel, from the next frame's start
    std::uint64_t m_fed = 0;
    std::int64_t m_frames = 0;  // analysed

    // One chunk's analysis, then per-frame state. The dB rows and their
    // maxima begin with the kCarried frames before the chunk.
    static constexpr std::size_t kCarried = 2 * kPeakReach;
    std::vector<float> m_chunkDb, m_chunkMel, m_chunkMax;
    std::vector<std::uint64_t> m_chunkTones;  // held-tone bits, for the slider
    std::size_t m_chunkCount = 0;
    std::vector<std::unique_ptr<FrameScratch>> m_scratch;
    ILandmarkParallel* m_parallel = nullptr;
    unsigned m_parts = 1;

    std::vector<float> m_melRing;   // normalised mel rows by frame mod size
    std::vector<float> m_laneRing;  // their RowLanes
    std::uint64_t m_ringMask = 0;
    std::int64_t m_decided = 0;  // frames whose peaks are picked
    struct PeakPart {
        DecideScratch scratch;
        std::vector<Peak> peaks;
    };
    std::vector<PeakPart> m_peakParts;  // each part's, before they join m_peaks
    std::vector<Peak> m_peaks;          // decided, from the next anchor on
    struct Lookup {
        std::uint32_t hash;
        std::int64_t t;            // anchor frame
        std::uint32_t begin, end;  // its entries
    };
    static constexpr std::size_t kLookupBatch = 256;
    std::vector<std::vector<Lookup>> m_pairParts;  // each part's pairs, in anchor order, until voted
    unsigned m_pairing = 0;                        // parts that paired
    std::size_t m_paired = 0;                      // anchors before this are paired
    std::size_t m_nextAnchor = 0;
    std::int64_t m_anchorsDone = 0;  // every anchor before this frame has voted
    std::vector<Candidate> m_found;
    std::vector<Verdict> m_verdicts;  // of m_found, by index
    std::vector<Held> m_held;         // per sample: best of the latest overlapping candidates
    std::vector<LandmarkFind> m_finds;
    std::size_t m_callStart = 0;
    std::uint64_t m_candidates = 0;
    std::uint64_t m_settled = 0;  // finds ending up to here are handed over
};

}  // namespace landmark
