#include "spec_engine.h"

#include <algorithm>
#include <cmath>

namespace specmatch {

namespace {

bool PowerOfTwo(unsigned n) { return n && !(n & (n - 1)); }

bool Valid(const SpecConfig& c) {
    return c.sampleRate >= 1000 && c.sampleRate <= 384000 && PowerOfTwo(c.frameSize) &&
           c.frameSize >= 64 && c.frameSize <= 16384 && c.hop >= 1 && c.hop <= c.frameSize &&
           c.bands >= 2 && c.bands <= 128 && std::isfinite(c.floorDb) && c.floorDb < 0.0f &&
           std::isfinite(c.trimDb) && c.trimDb > 0.0f && c.blockFrames >= 16 &&
           c.blockFrames <= 65536 && c.maxTemplateFrames >= kMinTemplateFrames &&
           c.maxTemplateFrames <= 65536;
}

unsigned TransformLength(unsigned blockFrames, unsigned templateFrames) {
    unsigned n = 1;
    while (n < blockFrames + templateFrames - 1) n <<= 1;
    return n;
}

void RunPart(void* ctx, unsigned part) { static_cast<CSpecEngine*>(ctx)->ScorePart(part); }

}  // namespace

bool CSpecEngine::Init(const SpecConfig& config) {
    m_ready = false;
    m_templates.clear();
    m_sizes.clear();
    m_scratch.clear();
    m_scratchN = 0;
    if (!Valid(config) || !m_live.Init(config) || !m_learner.Init(config)) return false;
    m_config = config;
    m_sums.Init(std::size_t(config.maxTemplateFrames) + config.blockFrames);
    m_block.assign(std::size_t(config.bands) * config.blockFrames, 0.0f);
    m_blockAlign = 2;
    m_ready = true;
    Restart();
    return true;
}

CTransformSize& CSpecEngine::SizeFor(unsigned frames) {
    const unsigned n = TransformLength(m_config.blockFrames, frames);
    for (auto& size : m_sizes)
        if (size->N() == n) return *size;
    m_sizes.push_back(std::make_unique<CTransformSize>(n, m_config.bands));
    return *m_sizes.back();
}

bool CSpecEngine::AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                              unsigned channel, std::string& reason) {
    if (!m_ready) {
        reason = "the matcher is not set up";
        return false;
    }
    if (m_samplesFed > 0 || m_carry.size() > 0) {
        reason = "templates are learnt before the input is fed";
        return false;
    }
    if (format.wBitsPerSample != 16 || format.nChannels == 0 || channel >= format.nChannels ||
        format.nBlockAlign < 2 * (channel + 1)) {
        reason = "not 16-bit PCM with that channel";
        return false;
    }
    if (format.nSamplesPerSec != m_config.sampleRate) {
        reason = "sample rate " + std::to_string(format.nSamplesPerSec) + " Hz, expected " +
                 std::to_string(m_config.sampleRate);
        return false;
    }
    const unsigned bands = m_config.bands;
    std::vector<float> frames;
    std::vector<double> power;
    m_learner.Reset();
    m_learner.Feed(data + 2 * channel, byteCount / format.nBlockAlign, format.nBlockAlign,
                   [&](const float* values, double p) {
                       frames.insert(frames.end(), values, values + bands);
                       power.push_back(p);
                   });
    TemplatePatch patch = MakeTemplatePatch(frames, power, bands, m_learner.Floor(), m_config, reason);
    if (patch.frames == 0) return false;

    auto t = std::make_unique<TemplateState>();
    t->frames = patch.frames;
    t->size = &SizeFor(patch.frames);
    t->re = AllocFloats(std::size_t(t->size->Bins()) * bands);
    t->im = AllocFloats(std::size_t(t->size->Bins()) * bands);
    t->size->TransformPatch(patch, t->re.get(), t->im.get());
    t->threshold = m_threshold;
    m_templates.push_back(std::move(t));
    return true;
}

void CSpecEngine::SetThreshold(float threshold) {
    m_threshold = threshold;
    for (auto& t : m_templates) t->threshold = threshold;
}

void CSpecEngine::SetThreshold(std::size_t index, float threshold) {
    if (index < m_templates.size()) m_templates[index]->threshold = threshold;
}

bool CSpecEngine::SetWaveParam(const tWAVEFORMATEX& format) {
    if (format.wBitsPerSample != 16 || format.nBlockAlign < 2 ||
        format.nSamplesPerSec != m_config.sampleRate)
        return false;
    m_blockAlign = format.nBlockAlign;
    m_carry.clear();
    return true;
}

void CSpecEngine::SetParallel(ISpecParallel* parallel, unsigned parts) {
    m_parallel = parallel;
    m_parts = parallel && parts > 0 ? parts : 1;
}

bool CSpecEngine::Process(const unsigned char* data, std::size_t byteCount) {
    if (!m_ready) return false;
    auto onFrame = [this](const float* values, double) { OnFrame(values); };
    if (!m_carry.empty()) {
        const std::size_t take = std::min(byteCount, m_blockAlign - m_carry.size());
        m_carry.insert(m_carry.end(), data, data + take);
        data += take;
        byteCount -= take;
        if (m_carry.size() < m_blockAlign) return !m_finds.empty();
        m_live.Feed(m_carry.data(), 1, m_blockAlign, onFrame);
        ++m_samplesFed;
        m_carry.clear();
    }
    const std::size_t count = byteCount / m_blockAlign;
    m_live.Feed(data, count, m_blockAlign, onFrame);
    m_samplesFed += count;
    const std::size_t used = count * m_blockAlign;
    m_carry.assign(data + used, data + byteCount);
    return !m_finds.empty();
}

void CSpecEngine::OnFrame(const float* values) {
    const unsigned bands = m_config.bands, q = m_config.blockFrames;
    for (unsigned b = 0; b < bands; ++b) m_block[std::size_t(b) * q + m_blockFill] = values[b];
    m_sums.Push(values, bands);
    if (++m_blockFill == q) RunBlock(q);
}

void CSpecEngine::RunBlock(unsigned q) {
    for (auto& size : m_sizes) size->Advance(m_block.data(), m_config.blockFrames, q);
    m_blockSize = q;
    const unsigned parts =
        unsigned(std::max<std::size_t>(1, std::min<std::size_t>(m_parts, m_templates.size())));
    unsigned maxN = 0;
    for (auto& size : m_sizes) maxN = std::max(maxN, size->N());
    if (m_scratch.size() < parts || m_scratchN < maxN) {
        m_scratch.resize(std::max<std::size_t>(parts, m_scratch.size()));
        for (Scratch& s : m_scratch) s.Size(maxN, m_config.blockFrames);
        m_scratchN = maxN;
    }
    if (parts > 1 && m_parallel)
        m_parallel->Run(parts, RunPart, this);
    else
        for (unsigned p = 0; p < parts; ++p) ScorePart(p);
    m_blockFirst += q;
    m_blockFill = 0;
    Collect();
}

void CSpecEngine::ScorePart(unsigned part) {
    const unsigned parts =
        unsigned(std::max<std::size_t>(1, std::min<std::size_t>(m_parts, m_templates.size())));
    for (std::size_t i = part; i < m_templates.size(); i += parts)
        ScoreBlock(*m_templates[i], static_cast<unsigned short>(i), m_config.bands, m_scratch[part], m_sums,
                   m_blockFirst, m_blockSize, m_sink);
}

void CSpecEngine::Collect() {
    const std::size_t before = m_finds.size();
    for (std::size_t i = 0; i < m_templates.size(); ++i) {
        for (const TemplateState::Found& f : m_templates[i]->found) {
            SpecFind find;
            find.index = static_cast<unsigned short>(i);
            find.score = f.score;
            find.endSample = f.frame * m_config.hop + m_config.frameSize;
            m_finds.push_back(find);
        }
        m_templates[i]->found.clear();
    }
    std::stable_sort(m_finds.begin() + std::ptrdiff_t(before), m_finds.end(),
                     [](const SpecFind& a, const SpecFind& b) { return a.endSample < b.endSample; });
}

bool CSpecEngine::Flush() {
    if (!m_ready) return false;
    if (m_blockFill > 0) RunBlock(m_blockFill);
    for (auto& t : m_templates) FinishStream(*t);
    Collect();
    return !m_finds.empty();
}

void CSpecEngine::Restart() {
    m_live.Reset();
    m_sums.Reset();
    for (auto& size : m_sizes) size->Reset();
    for (auto& t : m_templates) t->ResetStream();
    m_blockFill = 0;
    m_blockFirst = 0;
    m_carry.clear();
    m_samplesFed = 0;
    m_finds.clear();
}

}  // namespace specmatch
