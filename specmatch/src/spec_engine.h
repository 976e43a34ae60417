#pragma once
// The matcher's wiring: the live samples are gathered until they hold a
// block of frames; the block then runs in steps, each spread over the
// lent threads when there are any: its frames (each part on its own
// front-end), with PCEN the normalisation (parts of the bands, each in time
// order), every transform size's forward transforms (parts of the bands),
// every template (parts of the templates). Between the steps the
// window sums take the frames in order; finds are gathered in frame order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front_end.h"
#include "pcen.h"
#include "specmatch.h"
#include "template_scorer.h"
#include "template_set.h"
#include "transform_size.h"
#include "window_sums.h"

namespace specmatch {

constexpr std::size_t kMaxTemplates = 65535;  // indices are unsigned short

class CSpecEngine {
public:
    bool Init(const SpecConfig& config);
    const SpecConfig& Config() const { return m_config; }
    bool Ready() const { return m_ready; }

    bool AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format, unsigned channel,
                     std::string& reason);
    // Appends the set's templates, shared; 0 when its configuration differs
    // or the input has started.
    std::size_t Attach(const CTemplateSet& set);
    std::size_t TemplateCount() const { return m_templates.size(); }
    const TemplateState* Template(std::size_t index) const {
        return index < m_templates.size() ? m_templates[index].get() : nullptr;
    }
    void SetThreshold(float threshold);
    void SetThreshold(std::size_t index, float threshold);
    bool SetWaveParam(const tWAVEFORMATEX& format);

    bool Process(const unsigned char* data, std::size_t byteCount);
    bool Flush();
    void Restart();

    const std::vector<SpecFind>& Finds() const { return m_finds; }
    void ClearFinds() { m_finds.clear(); }
    void SetScoreSink(ISpecScoreSink* sink) { m_sink = sink; }
    void SetParallel(ISpecParallel* parallel, unsigned parts);
    std::uint64_t SamplesFed() const { return m_samplesFed; }

    // One part of one step of the block (for ISpecParallel).
    void FramePart(unsigned part);
    void ForwardPart(unsigned part);
    void ScorePart(unsigned part);
    void NormalisePart(unsigned part);

private:
    void RunBlock(unsigned q);
    void RunParts(void (*work)(void*, unsigned));
    void PrepareParts();
    unsigned FramesGathered() const;
    void Collect();
    void NormaliseBlock();
    CTransformSize& SizeFor(unsigned n);
    void AddState(std::shared_ptr<const TemplateSpectrum> spectrum);
    bool Started() const { return m_samplesFed > 0 || !m_carry.empty(); }

    SpecConfig m_config;
    bool m_ready = false;
    CTemplateSet m_own;                              // what AddTemplate learns
    std::vector<std::unique_ptr<CFrontEnd>> m_live;  // one per part
    CWindowSums m_sums;
    CPcen m_pcen;  // the live stream's, run over each block's frames in order
    std::vector<std::unique_ptr<CTransformSize>> m_sizes;
    std::vector<std::unique_ptr<TemplateState>> m_templates;
    std::vector<Scratch> m_scratch;  // one per part
    unsigned m_scratchN = 0;
    std::vector<float> m_samples;    // from the block's first frame on, as floats
    std::size_t m_gathered = 0;      // samples in m_samples
    std::vector<float> m_block;      // bands rows of blockFrames, band-major
    std::uint64_t m_blockFirst = 0;  // frame number of the block's first frame
    unsigned m_blockSize = 0;        // frames in the block being scored
    float m_threshold = 2.0f;        // before SetThreshold nothing is found
    unsigned m_blockAlign = 2;
    std::vector<unsigned char> m_carry;  // a sample frame split across calls
    std::uint64_t m_samplesFed = 0;
    std::vector<SpecFind> m_finds;
    ISpecScoreSink* m_sink = nullptr;
    ISpecParallel* m_parallel = nullptr;
    unsigned m_parts = 1;       // lent
    unsigned m_blockParts = 1;  // of the block being run
};

}  // namespace specmatch
