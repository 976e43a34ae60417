#pragma once
// Learnt templates as the matchers use them: a sample's trimmed patch,
// transformed over time at its transform length, per band. A spectrum
// never changes once learnt, so any number of matchers may share it on any
// threads; a set learns them one after another.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fftw_support.h"
#include "front_end.h"
#include "pcen.h"
#include "specmatch.h"
#include "template_patch.h"
#include "transform_size.h"

namespace specmatch {

// N: the smallest 2^k or 3 * 2^k >= blockFrames + M - 1, so one block of
// correlations fits a transform without wrapping. The template's spectra
// (memory) and its products (time) grow with N, so powers of two alone
// would cost up to twice what is needed; each length costs one forward
// transform set per block.
unsigned TransformLength(unsigned blockFrames, unsigned templateFrames);
// Input samples a template of `frames` frames spans.
std::uint64_t SpanSamples(const SpecConfig& config, unsigned frames);
// Configurations whose templates are interchangeable.
bool SameConfig(const SpecConfig& a, const SpecConfig& b);

struct TemplateSpectrum {
    unsigned frames = 0;            // M
    unsigned n = 0;                 // transform length
    std::vector<unsigned> bands;    // the scored bands, ascending
    std::vector<double> bandMeans;  // the patch's, per scored band
    double centredNorm = 0.0;       // the patch's norm with those means removed
    bool bandCentred = false;       // score the lower of the plain and band-centred r
    FloatBuffer re, im;             // a row of SplitRowFloats(n) per scored band, not conjugated
};

class CTemplateSet {
public:
    bool Init(const SpecConfig& config);  // false for a bad configuration; forgets the templates
    const SpecConfig& Config() const { return m_config; }
    bool Ready() const { return m_ready; }

    // Learns channel `channel` of 16-bit PCM as the next template; false
    // and the reason in words when refused.
    bool Add(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
             std::string& reason);
    const std::vector<std::shared_ptr<const TemplateSpectrum>>& Templates() const { return m_templates; }

private:
    // One band row of a patch through a length-n transform, on the plan's
    // own arrays.
    struct PatchPlan {
        unsigned n = 0;
        FloatBuffer in, out;
        Plan plan;
    };
    PatchPlan& PlanFor(unsigned n);
    // The band values (normalised when PCEN) and summed band powers of
    // `count` samples `stride` bytes apart, framed as if they began
    // `shift` samples later (negative: earlier, the first ones dropped).
    void Frames(const unsigned char* data, std::size_t count, std::size_t stride, long shift,
                std::vector<float>& frames, std::vector<double>& power);

    SpecConfig m_config;
    bool m_ready = false;
    CFrontEnd m_front;
    CPcen m_pcen;
    std::vector<PatchPlan> m_plans;
    std::vector<std::shared_ptr<const TemplateSpectrum>> m_templates;
};

}  // namespace specmatch
