/*
 * Validates a configuration and learns templates from 16-bit PCM. Init checks the configuration,
 * sets up the front end and PCEN, and forgets any earlier templates; it must succeed before Add.
 * Add checks the format, frames the channel once per template phase through Frames, and averages
 * those framings over their common length. MakeTemplatePatch then trims the result and keeps the
 * scored bands. Each kept band row goes through a cached forward plan for the template's transform
 * length into a new shared TemplateSpectrum appended to the set. m_plans keeps one forward plan
 * per length, reused by later samples.
 */
#include "template_set.h"

#include <algorithm>
#include <cmath>

namespace specmatch {

namespace {

// n & (n - 1) clears the lowest set bit, so only a single set bit leaves zero; zero itself is
// excluded by the first test.
bool PowerOfTwo(unsigned n) { return n && !(n & (n - 1)); }

bool Valid(const SpecConfig& c) {
    return c.sampleRate >= 1000 && c.sampleRate <= 384000 && PowerOfTwo(c.frameSize) && c.frameSize >= 64 &&
           c.frameSize <= 16384 && c.hop >= 1 && c.hop <= c.frameSize && c.bands >= 2 && c.bands <= 128 &&
           std::isfinite(c.floorDb) && c.floorDb < 0.0f && std::isfinite(c.trimDb) && c.trimDb > 0.0f &&
           c.blockFrames >= 16 && c.blockFrames <= 65536 && c.maxTemplateFrames >= kMinTemplateFrames &&
           c.maxTemplateFrames <= 65536 &&
           (!c.pcen || (c.pcenSmooth > 0.0f && c.pcenSmooth <= 1.0f && c.pcenAlpha >= 0.0f && c.pcenAlpha <= 1.0f &&
                        c.pcenDelta > 0.0f && c.pcenRoot > 0.0f && c.pcenRoot <= 1.0f && std::isfinite(c.pcenGainDb) &&
                        std::isfinite(c.pcenFloorDb) && c.pcenFloorDb < 0.0f && std::isfinite(c.pcenSampleDb))) &&
           c.scoredBands >= 1 && c.lengthExponent >= 0.0f && c.lengthExponent <= 2.0f && c.templatePhases >= 1 &&
           c.templatePhases <= c.hop;
}

}  // namespace

// For example, blockFrames 256 and M 100 need 355, so n = 512 and 384 >= 355 gives 384; a need of
// 400 keeps 512. The n >= 4 test keeps n / 4 from being 0.
unsigned TransformLength(unsigned blockFrames, unsigned templateFrames) {
    const unsigned need = blockFrames + templateFrames - 1;
    unsigned n = 1;
    while (n < need) n <<= 1;
    // Three quarters of it when that is enough (FFTW is as quick on 3 * 2^k).
    return n >= 4 && n / 4 * 3 >= need ? n / 4 * 3 : n;
}

std::uint64_t SpanSamples(const SpecConfig& config, unsigned frames) {
    // Frames - 1 hops plus one whole frame: 3 frames, hop 256 and frameSize 1024 give 1536
    // samples.
    return frames == 0 ? 0 : std::uint64_t(frames - 1) * config.hop + config.frameSize;
}

bool SameConfig(const SpecConfig& a, const SpecConfig& b) {
    return a.sampleRate == b.sampleRate && a.frameSize == b.frameSize && a.hop == b.hop && a.bands == b.bands &&
           a.lowHz == b.lowHz && a.highHz == b.highHz && a.floorDb == b.floorDb && a.trimDb == b.trimDb &&
           a.blockFrames == b.blockFrames && a.maxTemplateFrames == b.maxTemplateFrames && a.pcen == b.pcen &&
           (!a.pcen || (a.pcenSmooth == b.pcenSmooth && a.pcenAlpha == b.pcenAlpha && a.pcenDelta == b.pcenDelta &&
                        a.pcenRoot == b.pcenRoot && a.pcenGainDb == b.pcenGainDb && a.pcenFloorDb == b.pcenFloorDb &&
                        a.pcenSampleDb == b.pcenSampleDb && a.pcenTimeSmooth == b.pcenTimeSmooth)) &&
           a.scoredBands == b.scoredBands && a.lengthExponent == b.lengthExponent && a.bandCentred == b.bandCentred &&
           a.templatePhases == b.templatePhases;
}

bool CTemplateSet::Init(const SpecConfig& config) {
    // The set is marked not ready and emptied first, so a refused configuration leaves it
    // unusable; m_config changes only once the configuration is accepted.
    m_ready = false;
    m_templates.clear();
    m_plans.clear();
    if (!Valid(config) || !m_front.Init(config)) return false;
    m_config = config;
    m_pcen.Init(config, CFrontEnd::SinePower(config.frameSize));
    m_ready = true;
    return true;
}

CTemplateSet::PatchPlan& CTemplateSet::PlanFor(unsigned n) {
    for (PatchPlan& p : m_plans)
        if (p.n == n) return p;
    // A single transform (howmany 1), whose output row is padded to 2 * SplitRowFloats(n) floats
    // like the stored rows.
    PatchPlan p;
    p.n = n;
    p.in = AllocFloats(n);
    p.out = AllocFloats(2 * SplitRowFloats(n));
    p.plan = PlanForward(int(n), 1, p.in.get(), p.out.get(), int(2 * SplitRowFloats(n)));
    m_plans.push_back(std::move(p));
    return m_plans.back();
}

void CTemplateSet::Frames(const unsigned char* data, std::size_t count, std::size_t stride, long shift,
                          std::vector<float>& frames, std::vector<double>& power) {
    const unsigned bands = m_config.bands;
    frames.clear();
    power.clear();
    m_front.Reset();
    m_pcen.Reset();
    // With PCEN on, the front end's raw band powers are kept instead of `values`, so that they can
    // be rescaled and PCEN applied below.
    const auto keep = [&](const float* values, double p) {
        const float* row = m_config.pcen ? m_front.BandPowers() : values;  // PCEN below
        frames.insert(frames.end(), row, row + bands);
        power.push_back(p);
    };
    // Silence before (later) or after (earlier) keeps the sample's own
    // number of frames in every framing.
    const std::size_t pad = std::min(count, std::size_t(shift < 0 ? -shift : shift));
    // 2 * pad zero bytes make pad silent 16-bit samples, fed with stride 2. The pad is capped at
    // count.
    const std::vector<unsigned char> silence(2 * pad, 0);
    if (shift > 0) m_front.Feed(silence.data(), pad, 2, keep);
    // For a negative shift the first pad samples are skipped and silence is appended after the
    // sample; for a positive shift silence comes first.
    m_front.Feed(data + (shift < 0 ? pad : 0) * stride, count - (shift < 0 ? pad : 0), stride, keep);
    if (shift < 0) m_front.Feed(silence.data(), pad, 2, keep);
    // The frame count of the unshifted sample: 4096 samples, frameSize 1024 and hop 256 give 13
    // frames.
    const std::size_t own = count < m_config.frameSize ? 0 : 1 + (count - m_config.frameSize) / m_config.hop;
    frames.resize(std::min(frames.size(), own * bands));
    power.resize(std::min(power.size(), own));
    if (m_config.pcen && !power.empty()) {
        // The sample at its set level (its loudest frame's), whatever its
        // file's level: PCEN with alpha < 1 is not scale-free.
        const double loudest = *std::max_element(power.begin(), power.end());
        const double level = CFrontEnd::SinePower(m_config.frameSize) * std::pow(10.0, m_config.pcenSampleDb / 10.0);
        // Scaling makes the loudest frame's power equal the reference level. A silent sample
        // (loudest 0) is left unscaled.
        const float scale = loudest > 0.0 ? float(level / loudest) : 1.0f;
        std::vector<float> normalised(bands);
        for (std::size_t f = 0; f < power.size(); ++f) {
            float* row = frames.data() + f * bands;
            for (unsigned b = 0; b < bands; ++b) normalised[b] = row[b] * scale;
            // Each row is scaled into a copy and then overwritten by PCEN. Frames run in time
            // order on the PCEN state reset above.
            m_pcen.Apply(normalised.data(), row);
        }
    }
}

bool CTemplateSet::Add(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
                       std::string& reason) {
    if (!m_ready) {
        reason = "the matcher is not set up";
        return false;
    }
    // nBlockAlign >= 2 * (channel + 1) keeps the channel's two bytes inside each sample frame.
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
    // Only whole sample frames count; trailing bytes are ignored.
    const std::size_t count = byteCount / format.nBlockAlign;
    const unsigned phases = m_config.templatePhases;
    std::vector<float> frames, one;
    std::vector<double> power, onePower;
    for (unsigned p = 0; p < phases; ++p) {
        // Frames centred on shifts spread evenly over one hop (none for one
        // phase): an insert's frames fall anywhere between the hops.
        const long shift = (long(2 * p + 1) - long(phases)) * long(m_config.hop) / long(2 * phases);
        Frames(data + 2 * channel, count, format.nBlockAlign, shift, one, onePower);
        if (p == 0) {
            frames = one;
            power = onePower;
            continue;
        }
        // Framings are summed over their common length, in case one yields fewer frames.
        const std::size_t n = std::min(power.size(), onePower.size());
        power.resize(n);
        frames.resize(n * bands);
        for (std::size_t i = 0; i < n * bands; ++i) frames[i] += one[i];
        for (std::size_t i = 0; i < n; ++i) power[i] += onePower[i];
    }
    if (phases > 1) {
        const float inv = 1.0f / float(phases);
        for (float& v : frames) v *= inv;
        for (double& v : power) v /= double(phases);
    }
    const TemplatePatch patch = MakeTemplatePatch(frames, power, bands, m_front.Floor(), m_config, reason);
    // On refusal, MakeTemplatePatch has already set the reason.
    if (patch.frames == 0) return false;

    auto t = std::make_shared<TemplateSpectrum>();
    t->frames = patch.frames;
    t->n = TransformLength(m_config.blockFrames, patch.frames);
    t->bands = patch.bands;
    t->bandMeans = patch.bandMeans;
    t->centredNorm = patch.centredNorm;
    t->bandCentred = m_config.bandCentred;
    const std::size_t row = SplitRowFloats(t->n), rows = patch.bands.size();
    t->re = AllocFloats(row * rows);
    t->im = AllocFloats(row * rows);
    // Band by band, zero-padded to N, through the plan's own arrays.
    PatchPlan& plan = PlanFor(t->n);
    // The input is zeroed for every band, since the plan's array is shared by all bands and all
    // samples of this length. Values are band-major, so row b starts at b * frames. The stored
    // spectra are left unconjugated.
    for (std::size_t b = 0; b < rows; ++b) {
        std::fill_n(plan.in.get(), t->n, 0.0f);
        std::copy_n(patch.values.data() + std::size_t(b) * patch.frames, patch.frames, plan.in.get());
        fftwf_execute(plan.plan.get());
        SplitComplex(plan.out.get(), t->n / 2 + 1, t->re.get() + b * row, t->im.get() + b * row);
    }
    m_templates.push_back(std::move(t));
    return true;
}

}  // namespace specmatch
