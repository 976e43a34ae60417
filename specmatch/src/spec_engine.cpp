/*
 * Process converts 16-bit samples into floats in m_samples, holding a sample frame split across
 * calls in m_carry, and runs a block whenever the buffer holds blockFrames frames. RunBlock
 * computes the frames with one front-end per part, optionally normalises them with PCEN band by
 * band, and pushes them into the window sums. It then advances every transform size and scores
 * every template. Finally it slides the buffer, and Collect moves each template's found list into
 * m_finds, sorted by end sample. Templates join only before input starts. Flush runs the partial
 * last block, and Restart clears stream state while keeping the templates.
 */
#include "spec_engine.h"

#include <algorithm>
#include <cmath>

namespace specmatch {

namespace {

// Little-endian 16-bit samples `stride` bytes apart to floats; mono in a
// loop of its own, which vectorises.
void ToFloats(const unsigned char* __restrict data, std::size_t count, std::size_t stride, float* __restrict dst) {
    // Only the first two bytes of each stride are read, as low byte then high byte. The cast to
    // short restores the sign, so bytes 0x00 0x80 give -32768.
    if (stride == 2) {
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = float(short(unsigned(data[2 * i]) | (unsigned(data[2 * i + 1]) << 8)));
        return;
    }
    for (std::size_t i = 0; i < count; ++i, data += stride)
        dst[i] = float(short(unsigned(data[0]) | (unsigned(data[1]) << 8)));
}

// These adapters match RunParts' work signature, with ctx being the engine.
void RunFrames(void* ctx, unsigned part) { static_cast<CSpecEngine*>(ctx)->FramePart(part); }
void RunForward(void* ctx, unsigned part) { static_cast<CSpecEngine*>(ctx)->ForwardPart(part); }
void RunScores(void* ctx, unsigned part) { static_cast<CSpecEngine*>(ctx)->ScorePart(part); }
void RunNormalise(void* ctx, unsigned part) { static_cast<CSpecEngine*>(ctx)->NormalisePart(part); }

}  // namespace

bool CSpecEngine::Init(const SpecConfig& config) {
    // Stays unready, with no templates, if the own set's Init fails.
    m_ready = false;
    m_templates.clear();
    m_sizes.clear();
    m_scratch.clear();
    m_scratchN = 0;
    m_live.clear();
    if (!m_own.Init(config)) return false;
    m_config = config;
    m_sums.Init(config.bands, config.maxTemplateFrames, config.blockFrames);
    m_pcen.Init(config, CFrontEnd::SinePower(config.frameSize));
    // Room for exactly one block. Example: 32 frames, hop 128, frame 512 gives 31 * 128 + 512 =
    // 4480 samples.
    m_samples.assign(std::size_t(config.blockFrames - 1) * config.hop + config.frameSize, 0.0f);
    m_block.assign(std::size_t(config.bands) * config.blockFrames, 0.0f);
    // Packed mono until SetWaveParam says otherwise.
    m_blockAlign = 2;
    m_ready = true;
    Restart();
    return true;
}

// One CTransformSize per distinct n, shared by every template of that n. Holding them by
// unique_ptr keeps the pointers stored in TemplateState valid when the vector grows.
CTransformSize& CSpecEngine::SizeFor(unsigned n) {
    for (auto& size : m_sizes)
        if (size->N() == n) return *size;
    m_sizes.push_back(std::make_unique<CTransformSize>(n, m_config.bands));
    return *m_sizes.back();
}

void CSpecEngine::AddState(std::shared_ptr<const TemplateSpectrum> spectrum) {
    auto t = std::make_unique<TemplateState>();
    t->frames = spectrum->frames;
    t->size = &SizeFor(spectrum->n);
    t->spectrum = std::move(spectrum);
    t->threshold = m_threshold;
    // A template of kScorePivotFrames frames gets exponent 1.
    t->exponent = float(std::pow(double(kScorePivotFrames) / t->frames, double(m_config.lengthExponent)));
    m_templates.push_back(std::move(t));
}

bool CSpecEngine::AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                              unsigned channel, std::string& reason) {
    if (!m_ready) {
        reason = "the matcher is not set up";
        return false;
    }
    // Started is true once any sample has been counted or a partial sample frame is held; only
    // Restart clears both.
    if (Started()) {
        reason = "templates are learnt before the input is fed";
        return false;
    }
    if (m_templates.size() >= kMaxTemplates) {
        reason = "too many templates";
        return false;
    }
    if (!m_own.Add(data, byteCount, format, channel, reason)) return false;
    AddState(m_own.Templates().back());
    return true;
}

std::size_t CSpecEngine::Attach(const CTemplateSet& set) {
    // Adds all of the set's templates or none, returning 0 on any refusal.
    if (!m_ready || Started() || !set.Ready() || !SameConfig(set.Config(), m_config) ||
        m_templates.size() + set.Templates().size() > kMaxTemplates)
        return 0;
    for (const auto& spectrum : set.Templates()) AddState(spectrum);
    return set.Templates().size();
}

void CSpecEngine::SetThreshold(float threshold) {
    m_threshold = threshold;
    for (auto& t : m_templates) t->threshold = threshold;
}

void CSpecEngine::SetThreshold(std::size_t index, float threshold) {
    if (index < m_templates.size()) m_templates[index]->threshold = threshold;
}

bool CSpecEngine::SetWaveParam(const tWAVEFORMATEX& format) {
    // nBlockAlign is bytes per sample frame; only its first two bytes, one 16-bit sample, are
    // read.
    if (format.wBitsPerSample != 16 || format.nBlockAlign < 2 || format.nSamplesPerSec != m_config.sampleRate)
        return false;
    m_blockAlign = format.nBlockAlign;
    // A partial frame held under the old alignment is dropped.
    m_carry.clear();
    return true;
}

void CSpecEngine::SetParallel(ISpecParallel* parallel, unsigned parts) {
    m_parallel = parallel;
    m_parts = parallel && parts > 0 ? parts : 1;
}

unsigned CSpecEngine::FramesGathered() const {
    const std::size_t frame = m_config.frameSize, hop = m_config.hop;
    // Example: 4480 samples, frame 512, hop 128 gives (4480 - 512) / 128 + 1 = 32 frames.
    return m_gathered < frame ? 0 : unsigned((m_gathered - frame) / hop + 1);
}

bool CSpecEngine::Process(const unsigned char* data, std::size_t byteCount) {
    if (!m_ready) return false;
    if (!m_carry.empty()) {
        // Completes the held sample frame first; if the call is still too short, it returns
        // without converting anything.
        const std::size_t take = std::min(byteCount, m_blockAlign - m_carry.size());
        m_carry.insert(m_carry.end(), data, data + take);
        data += take;
        byteCount -= take;
        // Reports whether any finds are pending, including ones from earlier calls.
        if (m_carry.size() < m_blockAlign) return !m_finds.empty();
        ToFloats(m_carry.data(), 1, m_blockAlign, m_samples.data() + m_gathered++);
        ++m_samplesFed;
        m_carry.clear();
        if (FramesGathered() == m_config.blockFrames) RunBlock(m_config.blockFrames);
    }
    std::size_t count = byteCount / m_blockAlign;
    // Bytes past the last whole sample frame are saved now, while data still points at this call's
    // start.
    m_carry.assign(data + count * m_blockAlign, data + byteCount);
    m_samplesFed += count;
    while (count > 0) {
        // Bounded by the free room, so a block runs exactly when the buffer fills, and RunBlock's
        // slide frees room for the rest.
        const std::size_t n = std::min(count, m_samples.size() - m_gathered);
        ToFloats(data, n, m_blockAlign, m_samples.data() + m_gathered);
        data += n * m_blockAlign;
        m_gathered += n;
        count -= n;
        if (m_gathered == m_samples.size()) RunBlock(m_config.blockFrames);
    }
    return !m_finds.empty();
}

void CSpecEngine::PrepareParts() {
    // Without a parallel helper there is one part, whatever SetParallel was given.
    m_blockParts = m_parallel ? m_parts : 1;
    while (m_live.size() < m_blockParts) {
        m_live.push_back(std::make_unique<CFrontEnd>());
        m_live.back()->Init(m_config);
    }
    for (auto& size : m_sizes) size->PlanParts(m_blockParts);
    unsigned maxN = 0;
    for (auto& size : m_sizes) maxN = std::max(maxN, size->N());
    // Scratch is resized only when the part count or the largest transform size has grown.
    if (m_scratch.size() < m_blockParts || m_scratchN < maxN) {
        m_scratch.resize(std::max<std::size_t>(m_blockParts, m_scratch.size()));
        for (Scratch& s : m_scratch) s.Size(maxN, m_config.blockFrames);
        m_scratchN = maxN;
    }
}

void CSpecEngine::RunParts(void (*work)(void*, unsigned)) {
    // Each step reads what the previous one wrote, so steps run one after another on the calling
    // thread.
    if (m_blockParts > 1)
        m_parallel->Run(m_blockParts, work, this);
    else
        work(this, 0);
}

void CSpecEngine::RunBlock(unsigned q) {
    PrepareParts();
    m_blockSize = q;
    RunParts(RunFrames);
    if (m_config.pcen) NormaliseBlock();
    // The window sums take the block on the calling thread, after normalisation and before the
    // transforms.
    m_sums.Push(m_block.data(), m_config.blockFrames, q);
    RunParts(RunForward);
    RunParts(RunScores);
    m_blockFirst += q;
    // The next block's first frame starts q hops on.
    const std::size_t used = std::min(m_gathered, std::size_t(q) * m_config.hop);
    std::copy(m_samples.begin() + std::ptrdiff_t(used), m_samples.begin() + std::ptrdiff_t(m_gathered),
              m_samples.begin());
    m_gathered -= used;
    Collect();
}

void CSpecEngine::FramePart(unsigned part) {
    const unsigned q = m_blockSize, parts = m_blockParts, bands = m_config.bands, stride = m_config.blockFrames;
    CFrontEnd& fe = *m_live[part];
    // Example: q = 32 over 3 parts gives frames 0..9, 10..20 and 21..31.
    for (unsigned i = part * q / parts; i < (part + 1) * q / parts; ++i) {
        fe.FrameOf(m_samples.data() + std::size_t(i) * m_config.hop);
        // Normalised energies need the frames in order: NormaliseBlock.
        const float* values = m_config.pcen ? fe.BandPowers() : fe.Values();
        // Band-major: band b's row starts at b * blockFrames, and frame i sits at offset i within
        // it.
        for (unsigned b = 0; b < bands; ++b) m_block[std::size_t(b) * stride + i] = values[b];
    }
}

// The block's band powers into normalised energies, each band's row in
// time order (parts of the bands on the lent threads).
void CSpecEngine::NormalisePart(unsigned part) {
    const unsigned bands = m_config.bands, parts = m_blockParts;
    // Bands are split the same way as the frames, and each band's row is stepped in time order by
    // one part.
    for (unsigned b = part * bands / parts; b < (part + 1) * bands / parts; ++b)
        m_pcen.Row(b, m_block.data() + std::size_t(b) * m_config.blockFrames, m_blockSize);
}

void CSpecEngine::NormaliseBlock() {
    RunParts(RunNormalise);
    // Called only after every band has seen the block's first frame as first.
    m_pcen.Begun();
}

void CSpecEngine::ForwardPart(unsigned part) {
    for (auto& size : m_sizes) size->Advance(m_block.data(), m_config.blockFrames, m_blockSize, part, m_blockParts);
}

void CSpecEngine::ScorePart(unsigned part) {
    // Templates are dealt out in turn: part p takes p, p + parts and so on, each part using its
    // own scratch.
    for (std::size_t i = part; i < m_templates.size(); i += m_blockParts)
        ScoreBlock(*m_templates[i], static_cast<unsigned short>(i), m_scratch[part], m_sums, m_blockFirst, m_blockSize,
                   m_sink);
}

void CSpecEngine::Collect() {
    const std::size_t before = m_finds.size();
    for (std::size_t i = 0; i < m_templates.size(); ++i) {
        for (const TemplateState::Found& f : m_templates[i]->found) {
            SpecFind find;
            find.index = static_cast<unsigned short>(i);
            find.score = f.score;
            // Frame f starts at f * hop. Example: frame 10 with hop 128 and frame 512 ends at
            // sample 1792.
            find.endSample = f.frame * m_config.hop + m_config.frameSize;
            m_finds.push_back(find);
        }
        m_templates[i]->found.clear();
    }
    // Sorts only the finds added here; stable, so equal end samples keep template order.
    std::stable_sort(m_finds.begin() + std::ptrdiff_t(before), m_finds.end(),
                     [](const SpecFind& a, const SpecFind& b) { return a.endSample < b.endSample; });
}

bool CSpecEngine::Flush() {
    if (!m_ready) return false;
    // Frames gathered but fewer than a full block run as a final short block.
    if (const unsigned q = FramesGathered(); q > 0) RunBlock(q);
    for (auto& t : m_templates) FinishStream(*t);
    Collect();
    return !m_finds.empty();
}

// Templates, thresholds, wave format and front-ends are kept.
void CSpecEngine::Restart() {
    m_gathered = 0;
    m_sums.Reset();
    m_pcen.Reset();
    for (auto& size : m_sizes) size->Reset();
    for (auto& t : m_templates) t->ResetStream();
    m_blockFirst = 0;
    m_carry.clear();
    m_samplesFed = 0;
    m_finds.clear();
}

}  // namespace specmatch
