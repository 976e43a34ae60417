/*
 * Turns one stream of PCM bytes into finds of the attached samples. Process gathers the first
 * channel into m_pcm and, each time a chunk's worth is there, runs AnalyseChunk (analysis, peak
 * picking, pairing, then voting side by side with the mel rows and the sliding) and then Decide
 * (collecting candidates, checking them against prepared templates, holding and emitting finds).
 * Flush does the same for what remains and releases every held find. Each stage is split into
 * contiguous or strided parts run through m_parallel, or serially in part order, and the parts'
 * results are joined in part order. Init must come before Attach, and Attach before Process or
 * Flush do anything.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace landmark {

namespace {

// Every sample's threshold on Attach, until SetThreshold changes it.
constexpr float kDefaultThreshold = 0.5f;

// Relies on endSample not being below startSample, as Decide builds finds.
std::uint64_t FindLength(const LandmarkFind& f) { return f.endSample - f.startSample; }

// At least half the shorter of the two spans in common.
bool Overlaps(const LandmarkFind& a, const LandmarkFind& b) {
    // Example: [100, 300) and [250, 350) share 50 samples, the shorter is 100 long, and 2 * 50 >=
    // 100, so they overlap.
    const std::uint64_t lo = std::max(a.startSample, b.startSample), hi = std::min(a.endSample, b.endSample);
    if (hi <= lo) return false;
    return 2 * (hi - lo) >= std::min(FindLength(a), FindLength(b));
}

}  // namespace

// Everything attached is dropped before validation, so a rejected config leaves the engine not
// ready and Attach refusing. The cache keeps a reference to the analyser, so the analyser is made
// first.
bool CEngine::Init(const LandmarkConfig& config) {
    m_ready = false;
    m_learnt.reset();
    m_thresholds.clear();
    if (!ValidConfig(config)) return false;
    m_config = config;
    m_analyser = std::make_unique<CFrameAnalyser>(config.sampleRate);
    m_templates = std::make_unique<CTemplateCache>(*m_analyser);
    m_align = 2;
    m_ready = true;
    Restart();
    return true;
}

// Returns the sample count, or 0 when refused: the engine must be ready and the set non-empty,
// made at this engine's rate, peaks per frame and fan-out.
int CEngine::Attach(std::shared_ptr<const Learnt> learnt) {
    if (!m_ready || !learnt || learnt->samples.empty()) return 0;
    const LandmarkConfig& c = learnt->config;
    if (c.sampleRate != m_config.sampleRate || c.peaksPerFrame != m_config.peaksPerFrame || c.fanOut != m_config.fanOut)
        return 0;
    m_learnt = std::move(learnt);
    m_thresholds.assign(m_learnt->samples.size(), kDefaultThreshold);
    m_templates->Reset(m_learnt->samples.size());
    m_board.Setup(*m_learnt, m_config.minVotes, m_config.minZ);
    m_slider.Setup(*m_learnt);
    // The ring is the smallest power of two, from 64 up, that holds the longest vote delay, a
    // chunk, the pair window, the alignment reach both ways, the farthest contrast alignment and a
    // margin. A power of two lets frame & m_ringMask pick the slot: a sum of 200 gives 256 rows
    // and mask 255.
    std::uint64_t ring = 64;
    while (ring <
           std::uint64_t(m_board.LongestDelay()) + kChunkFrames + kPairFrames + 2 * kAlignReach + kContrastFar + 16)
        ring *= 2;
    m_ringMask = ring - 1;
    m_melRing.assign(ring * kMelBands, 0.0f);
    // Each row's lanes are kRowLanes sums then kRowLanes squares.
    m_laneRing.assign(ring * 2 * kRowLanes, 0.0f);
    // After the board and slider are set up, so that m_held is sized for the new sample count.
    Restart();
    return int(m_learnt->samples.size());
}

// Has no effect before Attach, since the thresholds are empty until then.
void CEngine::SetThreshold(float t) { std::fill(m_thresholds.begin(), m_thresholds.end(), t); }
void CEngine::SetThreshold(std::size_t i, float t) {
    // An index past the samples is ignored.
    if (i < m_thresholds.size()) m_thresholds[i] = t;
}

bool CEngine::SetWaveParam(const tWAVEFORMATEX& f) {
    // Only 16-bit input at the engine's rate is taken; nBlockAlign is the bytes per sample frame,
    // of which only the first two (the first channel) are read.
    if (f.wBitsPerSample != 16 || f.nSamplesPerSec != m_config.sampleRate || f.nBlockAlign < 2) return false;
    m_align = f.nBlockAlign;
    return true;
}

// Keeps the samples, thresholds, wave format and parallel setting; clears the stream's position
// and every buffered stage.
void CEngine::Restart() {
    m_partial.clear();
    m_pcm.clear();
    m_fed = 0;
    m_frames = 0;
    m_pcen.Reset();
    m_decided = 0;
    m_peaks.clear();
    m_nextAnchor = 0;
    m_paired = 0;
    m_pairing = 0;
    for (std::vector<Lookup>& pairs : m_pairParts) pairs.clear();
    m_anchorsDone = 0;
    m_board.Clear();
    m_slider.Clear();
    m_slid.clear();
    m_held.assign(SampleCount(), Held{});
    m_finds.clear();
    m_candidates = 0;
    m_settled = 0;
}

std::size_t CEngine::CallStart() {
    // Finds before this index came from earlier calls; only those after it are sorted by this
    // call.
    m_callStart = m_finds.size();
    return m_callStart;
}

bool CEngine::Process(const unsigned char* data, std::size_t bytes) {
    if (!m_learnt) return false;
    CallStart();
    std::size_t at = 0;
    // Complete a sample frame begun in the last call.
    if (!m_partial.empty()) {
        const std::size_t need = std::min(bytes, m_align - m_partial.size());
        m_partial.insert(m_partial.end(), data, data + need);
        at = need;
        if (m_partial.size() == m_align) {
            // The frame's first two bytes, little-endian, as a signed 16-bit sample.
            m_pcm.push_back(std::int16_t(std::uint16_t(m_partial[0] | (m_partial[1] << 8))));
            ++m_fed;
            m_partial.clear();
        }
    }
    while (at < bytes) {
        // A chunk's worth at a time, so the buffer stays small.
        const std::size_t room = kFrame + kChunkFrames * kHop;
        const std::size_t want = room > m_pcm.size() ? room - m_pcm.size() : 0;
        // At least one sample frame per pass, so the loop moves on even with m_pcm full; whole is
        // 0 only when fewer than m_align bytes remain, and those wait in m_partial.
        const std::size_t whole = std::min((bytes - at) / m_align, std::max<std::size_t>(want, 1));
        // Into place without a push per sample.
        const std::size_t had = m_pcm.size();
        m_pcm.resize(had + whole);
        FirstChannel(data + at, whole, m_align, m_pcm.data() + had);
        at += whole * m_align;
        m_fed += whole;
        if (whole == 0) {
            m_partial.assign(data + at, data + bytes);
            at = bytes;
        }
        // The chunk's last frame starts at (kChunkFrames - 1) * kHop, so this much PCM holds all
        // its frames; AnalyseChunk then drops the chunk's hops.
        if (m_pcm.size() >= kFrame + (kChunkFrames - 1) * kHop) {
            AnalyseChunk(kChunkFrames, false);
            Decide(false);
        }
    }
    // By start sample, then by sample index.
    std::sort(m_finds.begin() + std::ptrdiff_t(m_callStart), m_finds.end(),
              [](const LandmarkFind& a, const LandmarkFind& b) {
                  return a.startSample < b.startSample || (a.startSample == b.startSample && a.index < b.index);
              });
    // True while m_finds holds any find, including those of earlier calls not yet cleared.
    return !m_finds.empty();
}

bool CEngine::Flush() {
    if (!m_learnt) return false;
    CallStart();
    // The frames that fit whole in the PCM left: kFrame + 3 * kHop samples give 4 frames. With
    // `last`, every frame is decided and every anchor paired and voted.
    AnalyseChunk(m_pcm.size() >= kFrame ? (m_pcm.size() - kFrame) / kHop + 1 : 0, true);
    Decide(true);
    // Nothing later can replace these, so they go out now.
    for (Held& h : m_held)
        if (h.has) {
            Emit(h.find);
            h.has = false;
        }
    std::sort(m_finds.begin() + std::ptrdiff_t(m_callStart), m_finds.end(),
              [](const LandmarkFind& a, const LandmarkFind& b) {
                  return a.startSample < b.startSample || (a.startSample == b.startSample && a.index < b.index);
              });
    return !m_finds.empty();
}

struct DecideWork {
    CEngine* engine;
    std::int64_t from, to;  // frames to decide
    std::int64_t newest;    // analysed
    unsigned parts;
};

struct StageWork {
    CEngine* engine;
    std::size_t frames;
    bool last;
};

struct PartWork {
    CEngine* engine;
    std::size_t frames;
    unsigned parts;
};

// Part p analyses frames [frames * p / parts, frames * (p + 1) / parts): 10 frames over 3 parts
// give [0, 3), [3, 6), [6, 10). Parts write disjoint rows, each with its own scratch; the dB and
// maxima rows sit after the kCarried rows carried from the last chunk.
void CEngine::AnalysePart(void* ctx, unsigned part) {
    const PartWork& w = *static_cast<PartWork*>(ctx);
    CEngine& e = *w.engine;
    const unsigned bins = e.m_analyser->Bins();
    const std::size_t from = w.frames * part / w.parts, to = w.frames * (part + 1) / w.parts;
    FrameScratch& scratch = *e.m_scratch[part];
    for (std::size_t i = from; i < to; ++i) {
        float* db = e.m_chunkDb.data() + (kCarried + i) * bins;
        float* max = e.m_chunkMax.data() + (kCarried + i) * bins;
        e.m_analyser->Analyse(e.m_pcm.data() + i * kHop, scratch, db, e.m_chunkMel.data() + i * kMelBands);
        CPeakPicker::Neighbourhoods(db, bins, max);
        if (!e.m_slider.Empty()) CSlider::ToneMask(db, max, bins, e.m_chunkTones.data() + i * CSlider::kToneWords);
    }
}

void CEngine::AnalyseChunk(std::size_t frames, bool last) {
    const unsigned bins = m_analyser->Bins();
    m_chunkDb.resize((kCarried + frames) * bins);
    m_chunkMel.resize(frames * kMelBands);
    m_chunkMax.resize((kCarried + frames) * bins);
    m_chunkTones.resize(m_slider.Empty() ? 0 : frames * CSlider::kToneWords);
    // No more parts than frames; zero frames give zero parts and no analysis.
    const unsigned parts = unsigned(std::min<std::size_t>(m_parts, frames));
    while (m_scratch.size() < parts) m_scratch.push_back(std::make_unique<FrameScratch>());
    PartWork work{this, frames, parts};
    if (m_parallel && parts > 1)
        m_parallel->Run(parts, &CEngine::AnalysePart, &work);
    else
        for (unsigned p = 0; p < parts; ++p) AnalysePart(&work, p);
    // Each frame is decided from the rows around it, so the frames whose
    // rows are all there are decided apart, then their peaks joined in order.
    const std::int64_t decide = last ? m_frames + std::int64_t(frames) : m_frames + std::int64_t(frames) - kPeakReach;
    // Without `last`, only frames with kPeakReach analysed frames after them are decided. At least
    // one part even with nothing to decide; its loop then runs no frame.
    const unsigned decideParts =
        unsigned(std::max<std::int64_t>(1, std::min<std::int64_t>(m_parts, decide - m_decided)));
    while (m_peakParts.size() < decideParts) m_peakParts.emplace_back();
    DecideWork decideWork{this, m_decided, decide, m_frames + std::int64_t(frames) - 1, decideParts};
    if (m_parallel && decideParts > 1)
        m_parallel->Run(decideParts, &CEngine::DecidePart, &decideWork);
    else
        for (unsigned p = 0; p < decideParts; ++p) DecidePart(&decideWork, p);
    for (unsigned p = 0; p < decideParts; ++p) {
        m_peaks.insert(m_peaks.end(), m_peakParts[p].peaks.begin(), m_peakParts[p].peaks.end());
        m_peakParts[p].peaks.clear();
    }
    // m_decided never moves back.
    m_decided = std::max(m_decided, decide);
    PairAnchors(last);
    // The peaks' votes share nothing with the mel rows and the
    // sliding: the two run side by side.
    while (m_slidParts.size() < m_parts) m_slidParts.emplace_back();
    StageWork stages{this, frames, last};
    // With a parallel runner, the two stages run at once whenever m_parts exceeds 1.
    if (m_parallel && m_parts > 1)
        m_parallel->Run(2, &CEngine::StagePart, &stages);
    else
        for (unsigned p = 0; p < 2; ++p) StagePart(&stages, p);
    // Only now, since DecidePart and RowsAndSliding take m_frames as the chunk's first frame.
    m_frames += std::int64_t(frames);
    // The last rows stay for the next chunk's first decisions.
    std::copy(m_chunkDb.end() - std::ptrdiff_t(kCarried * bins), m_chunkDb.end(), m_chunkDb.begin());
    std::copy(m_chunkMax.end() - std::ptrdiff_t(kCarried * bins), m_chunkMax.end(), m_chunkMax.begin());
    // What remains begins at the next chunk's first frame.
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(frames * kHop));
    for (unsigned p = 0; p < m_parts; ++p) {
        m_slid.insert(m_slid.end(), m_slidParts[p].begin(), m_slidParts[p].end());
        m_slidParts[p].clear();
    }
}

void CEngine::StagePart(void* ctx, unsigned part) {
    const StageWork& w = *static_cast<StageWork*>(ctx);
    // Part 0 votes the paired anchors; part 1 builds the mel rows and slides.
    if (part == 0)
        w.engine->VoteAnchors(w.last);
    else
        w.engine->RowsAndSliding(w.frames);
}

void CEngine::DecidePart(void* ctx, unsigned part) {
    const DecideWork& w = *static_cast<DecideWork*>(ctx);
    CEngine& e = *w.engine;
    const unsigned bins = e.m_analyser->Bins();
    // Rows from frame m_frames - kCarried on.
    const std::int64_t base = e.m_frames - std::int64_t(kCarried), count = w.to - w.from;
    PeakPart& out = e.m_peakParts[part];
    for (std::int64_t f = w.from + count * part / w.parts; f < w.from + count * (part + 1) / w.parts; ++f) {
        // The window reaches kPeakReach frames each way, clipped at frame 0 and at the newest
        // analysed, so it holds at most kCarried + 1 rows.
        const std::int64_t from = std::max<std::int64_t>(0, f - kPeakReach), to = std::min(w.newest, f + kPeakReach);
        const float* db[kCarried + 1];
        const float* max[kCarried + 1];
        for (std::int64_t g = from; g <= to; ++g) {
            db[g - from] = e.m_chunkDb.data() + std::size_t(g - base) * bins;
            max[g - from] = e.m_chunkMax.data() + std::size_t(g - base) * bins;
        }
        DecideFrame(db, max, int(to - from + 1), int(f - from), bins, e.m_config.inputPeaksPerFrame, kFloorDb + 1.0f, f,
                    out.scratch, out.peaks);
    }
}

void CEngine::RowsAndSliding(std::size_t frames) {
    const std::int64_t first = m_frames;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t frame = first + std::int64_t(i);
        const std::size_t at = std::size_t(std::uint64_t(frame) & m_ringMask);
        float* row = m_melRing.data() + at * kMelBands;
        // The normaliser keeps state across frames, so rows are made in frame order, one thread;
        // each slot overwrites the row a ring's length older.
        m_pcen.Step(m_chunkMel.data() + i * kMelBands, row);
        RowLanes(row, m_laneRing.data() + at * 2 * kRowLanes);
        if (!m_slider.Empty()) m_slider.Pool(frame, row, m_chunkTones.data() + i * CSlider::kToneWords);
    }
    // The weak samples slide over the chunk's frames, part by part as on
    // the lent threads, so the candidates come in the same order.
    if (m_slider.Empty()) return;
    // Parts slide one after another here, each into its own list, so the candidates join m_slid in
    // part order.
    for (unsigned p = 0; p < m_parts; ++p)
        m_slider.Slide(first, first + std::int64_t(frames), p, m_parts, m_slidParts[p]);
}

struct CheckWork {
    CEngine* engine;
    std::int64_t oldest;  // first frame the ring still holds
    unsigned parts;
};

void CEngine::CheckPart(void* ctx, unsigned part) {
    const CheckWork& w = *static_cast<CheckWork*>(ctx);
    CEngine& e = *w.engine;
    // Strided: part p checks candidates p, p + parts, ...; each writes only its own verdict.
    for (std::size_t i = part; i < e.m_found.size(); i += w.parts) e.m_verdicts[i] = e.CheckOne(e.m_found[i], w.oldest);
}

CEngine::Verdict CEngine::CheckOne(const Candidate& c, std::int64_t oldest) const {
    // Votes tell the stretch to a step or so: the neighbours are checked
    // too, near the alignment found.
    Verdict v;
    // An unaligned candidate scores 0, and its neighbours are then skipped.
    v.checked = Check(m_templates->Get(c.sample, c.stretch), c.offset, kAlignReach, *this, oldest, m_frames);
    v.stretch = c.stretch;
    const std::int64_t aligned = std::int64_t(std::floor(v.checked.startFrame));
    // For stretch 0, c.stretch - 1 wraps to a huge unsigned value and fails s >= kStretches.
    for (unsigned s : {c.stretch - 1, c.stretch + 1}) {
        if (s >= kStretches || v.checked.score <= 0.0f) continue;
        const Checked t = Check(m_templates->Get(c.sample, s), aligned, 1, *this, oldest, m_frames);
        if (t.score > v.checked.score) {
            v.checked = t;
            v.stretch = s;
        }
    }
    // Long templates' scores stand as they are: no background to look at.
    // The slider's candidates come without votes.
    const bool slid = c.votes == 0;
    // Contrast only when the weight is above 0, i.e. for templates short enough. Example: score
    // 0.8 against background 0.5 at weight 1 becomes (0.8 - 0.5) / (1 - 0.5) = 0.6.
    if (v.checked.score > 0.0f && ContrastWeight(v.checked.frames, slid) > 0.0f) {
        const float background = Background(m_templates->Get(c.sample, v.stretch),
                                            std::int64_t(std::floor(v.checked.startFrame)), *this, oldest, m_frames);
        v.checked.score = Contrasted(v.checked.score, background, v.checked.frames, slid);
    }
    return v;
}

struct PairWork {
    CEngine* engine;
    std::size_t from, to;  // anchors, in m_peaks
    unsigned parts;
};

void CEngine::PairAnchors(bool all) {
    // An anchor pairs once every frame it may pair with is decided.
    const std::int64_t limit = all ? INT64_MAX : m_decided - kPairFrames;
    m_paired = m_nextAnchor;
    while (m_paired < m_peaks.size() && m_peaks[m_paired].frame < limit) ++m_paired;
    // Pairing only reads the peaks: the anchors are split over the parts,
    // whose pairs are voted in anchor order.
    const std::size_t anchors = m_paired - m_nextAnchor;
    // At least one part, so VoteAnchors always sees m_pairing lists.
    m_pairing = unsigned(std::max<std::size_t>(1, std::min<std::size_t>(m_parts, anchors)));
    while (m_pairParts.size() < m_pairing) m_pairParts.emplace_back();
    PairWork work{this, m_nextAnchor, m_paired, m_pairing};
    if (m_parallel && m_pairing > 1)
        m_parallel->Run(m_pairing, &CEngine::PairPart, &work);
    else
        for (unsigned p = 0; p < m_pairing; ++p) PairPart(&work, p);
}

void CEngine::PairPart(void* ctx, unsigned part) {
    const PairWork& w = *static_cast<PairWork*>(ctx);
    CEngine& e = *w.engine;
    const Peak* end = e.m_peaks.data() + e.m_peaks.size();
    std::vector<Lookup>& out = e.m_pairParts[part];
    const std::size_t count = w.to - w.from;
    std::uint32_t hashes[kMaxFanOut];
    for (std::size_t a = w.from + count * part / w.parts; a < w.from + count * (part + 1) / w.parts; ++a) {
        // PairsOf is given the end of the decided peaks, so it pairs only with peaks already
        // picked.
        const unsigned made = PairsOf(&e.m_peaks[a], end, e.m_config.inputFanOut, hashes);
        // In place: a pair built aside and copied stalls on the copy.
        for (unsigned i = 0; i < made; ++i) {
            Lookup& k = out.emplace_back();
            k.hash = hashes[i];
            k.t = e.m_peaks[a].frame;
        }
    }
}

void CEngine::VoteAnchors(bool all) {
    // The same limit as PairAnchors, since VoteAnchors votes just what was paired.
    const std::int64_t limit = all ? INT64_MAX : m_decided - kPairFrames;
    // Straight from the parts' lists, in anchor order.
    for (unsigned p = 0; p < m_pairing; ++p) {
        std::vector<Lookup>& pairs = m_pairParts[p];
        for (std::size_t at = 0; at < pairs.size(); at += kLookupBatch)
            VoteLookups(pairs.data() + at, std::min(kLookupBatch, pairs.size() - at));
        pairs.clear();
    }
    m_nextAnchor = m_paired;
    // Every anchor before this frame has now voted: Decide collects candidates up to it.
    m_anchorsDone = all ? INT64_MAX : std::max<std::int64_t>(0, limit);
    // Forget anchors that voted.
    if (m_nextAnchor > 4096) {
        m_peaks.erase(m_peaks.begin(), m_peaks.begin() + std::ptrdiff_t(m_nextAnchor));
        m_nextAnchor = 0;
    }
}

// The index and the rings are far larger than the caches: a batch of
// lookups first asks for its buckets, then for their entries, then for the
// slots they vote in, then votes, in the same order as one by one.
void CEngine::VoteLookups(Lookup* batch, std::size_t count) {
    const Learnt& l = *m_learnt;
    Lookup* const end = batch + count;
    // The first pass asks for each hash's bucket offsets.
    for (const Lookup* k = batch; k < end; ++k) __builtin_prefetch(l.offsets.data() + k->hash);
    for (Lookup* k = batch; k < end; ++k) {
        const Learnt::Range r = l.Voters(k->hash);
        k->begin = r.begin;
        k->end = r.end;
        if (k->begin < k->end) __builtin_prefetch(l.entries.data() + k->begin);
    }
    for (const Lookup* k = batch; k < end; ++k)
        for (std::uint32_t i = k->begin; i < k->end; ++i) {
            const std::uint32_t e = l.entries[i];
            // Each entry votes at anchor frame minus its time, the frame the sample would start
            // at.
            m_board.Prefetch(EntryLane(e), k->t - std::int64_t(EntryTau(e)));
        }
    for (const Lookup* k = batch; k < end; ++k)
        for (std::uint32_t i = k->begin; i < k->end; ++i) {
            const std::uint32_t e = l.entries[i];
            m_board.Vote(EntryLane(e), k->t - std::int64_t(EntryTau(e)));
        }
}

void CEngine::Decide(bool all) {
    m_found.clear();
    // The board gives the candidates whose anchors have all voted (all, with `all`).
    m_board.Collect(m_anchorsDone, all, m_found);
    // Slid candidates wait as long as voted ones of their sample.
    std::size_t kept = 0;
    for (const Candidate& c : m_slid) {
        // Kept slid candidates are compacted in place, in their order.
        if (all || c.offset + m_board.Delay(c.sample) < m_anchorsDone)
            m_found.push_back(c);
        else
            m_slid[kept++] = c;
    }
    m_slid.resize(kept);
    // By sample, then offset, then stretch, so Offer meets each sample's candidates in time order.
    std::sort(m_found.begin(), m_found.end(), [](const Candidate& a, const Candidate& b) {
        return a.sample < b.sample ||
               (a.sample == b.sample && (a.offset < b.offset || (a.offset == b.offset && a.stretch < b.stretch)));
    });
    // Each candidate's check reads only the rows and the prepared
    // templates (its stretch and the neighbours): the checks are spread
    // over the parts, then offered in order.
    for (const Candidate& c : m_found)
        for (unsigned s = c.stretch == 0 ? 0 : c.stretch - 1; s <= c.stretch + 1 && s < kStretches; ++s)
            m_templates->Want(c.sample, s);
    // Every wanted template is prepared before the checks, which then only read the cache.
    m_templates->Ready(*m_learnt, m_parallel, m_parts);
    m_verdicts.resize(m_found.size());
    const unsigned parts = unsigned(std::min<std::size_t>(m_parts, m_found.size()));
    // The oldest frame the ring still holds: at m_frames 1000 with mask 255, frame 745.
    CheckWork work{this, std::max<std::int64_t>(0, m_frames - std::int64_t(m_ringMask)), parts};
    if (m_parallel && parts > 1)
        m_parallel->Run(parts, &CEngine::CheckPart, &work);
    else if (parts > 0)
        for (unsigned p = 0; p < parts; ++p) CheckPart(&work, p);
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        const Candidate& c = m_found[i];
        const Checked& k = m_verdicts[i].checked;
        // Counted whether or not the check finds it.
        ++m_candidates;
        if (k.frames == 0 || k.score <= 0.0f) continue;
        const SampleModel& model = *m_learnt->samples[c.sample];
        LandmarkFind f;
        f.index = static_cast<unsigned short>(c.sample);
        f.score = k.score;
        f.stretch = kStretch[m_verdicts[i].stretch];
        // startFrame counts frames, so times kHop gives samples; the end adds the sample's span
        // scaled by the chosen stretch.
        f.startSample = std::uint64_t(std::llround(k.startFrame * kHop));
        f.endSample = f.startSample + std::uint64_t(std::llround(double(model.spanSamples) * f.stretch));
        Offer(f);
    }
    if (all) {
        // With all input decided, everything fed is settled.
        m_settled = m_fed;
        return;
    }
    // A held find is out once no later candidate of its sample can reach it.
    for (std::size_t s = 0; s < m_held.size(); ++s) {
        Held& h = m_held[s];
        // The earliest frame a later candidate of sample s may still start at: voted frames less
        // that sample's delay, the alignment reach and a margin of 2.
        const std::int64_t next = m_anchorsDone - m_board.Delay(unsigned(s)) - kAlignReach - 2;
        if (h.has && next > 0 && h.find.endSample <= std::uint64_t(next) * kHop) {
            Emit(h.find);
            h.has = false;
        }
    }
    // The same bound over the longest delay, for every sample at once.
    const std::int64_t settled = m_anchorsDone - m_board.LongestDelay() - kAlignReach - 2;
    m_settled = settled > 0 ? std::uint64_t(settled) * kHop : 0;
}

// Of overlapping candidates of one sample the higher score stays (ties:
// the earlier).
void CEngine::Offer(const LandmarkFind& f) {
    Held& h = m_held[f.index];
    // A tie keeps the held find, since only a strictly higher score replaces it.
    if (h.has && Overlaps(h.find, f)) {
        if (f.score > h.find.score) h.find = f;
        return;
    }
    // A find that does not overlap releases the held one.
    if (h.has) Emit(h.find);
    h.find = f;
    h.has = true;
}

void CEngine::Emit(const LandmarkFind& f) {
    // A find below its sample's threshold is dropped.
    if (CLandmarkMatch::PassesThreshold(f.score, m_thresholds[f.index])) m_finds.push_back(f);
}

std::size_t CEngine::Bytes() const {
    // Capacities times element sizes: floats 4 bytes, PCM 2, tone words 8.
    std::size_t n = sizeof(*this) + m_board.Bytes() + m_slider.Bytes() + m_slid.capacity() * sizeof(Candidate) +
                    (m_melRing.capacity() + m_laneRing.capacity()) * 4 + m_pcm.capacity() * 2 +
                    (m_chunkDb.capacity() + m_chunkMel.capacity() + m_chunkMax.capacity()) * 4 +
                    m_chunkTones.capacity() * 8 + m_peaks.capacity() * sizeof(Peak) + m_held.capacity() * sizeof(Held) +
                    m_finds.capacity() * sizeof(LandmarkFind) + m_verdicts.capacity() * sizeof(Verdict);
    for (const std::vector<Lookup>& pairs : m_pairParts) n += pairs.capacity() * sizeof(Lookup);
    if (m_templates) n += m_templates->Bytes();
    // Each part's frame scratch is counted from kFrame rather than measured.
    n += m_scratch.size() * (2 * kFrame + kFrame / 2 + 3) * 4;
    return n;
}

}  // namespace landmark
