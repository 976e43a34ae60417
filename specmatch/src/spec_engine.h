#pragma once
// The matcher's wiring: the live front-end fills a block of frames and the
// window sums; a full block advances every transform size once and then
// scores every template (on the lent threads when there are any); finds
// are gathered in frame order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front_end.h"
#include "specmatch.h"
#include "template_scorer.h"
#include "transform_size.h"
#include "window_sums.h"

namespace specmatch {

class CSpecEngine {
public:
    bool Init(const SpecConfig& config);
    const SpecConfig& Config() const { return m_config; }
    bool Ready() const { return m_ready; }

    bool AddTemplate(const unsigned char* data, std::size_t byteCount, const tWAVEFORMATEX& format,
                     unsigned channel, std::string& reason);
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

    // Runs the template work of one part (for ISpecParallel).
    void ScorePart(unsigned part);

private:
    void OnFrame(const float* values);
    void RunBlock(unsigned q);
    void Collect();
    CTransformSize& SizeFor(unsigned frames);

    SpecConfig m_config;
    bool m_ready = false;
    CFrontEnd m_live, m_learner;
    CWindowSums m_sums;
    std::vector<std::unique_ptr<CTransformSize>> m_sizes;
    std::vector<std::unique_ptr<TemplateState>> m_templates;
    std::vector<Scratch> m_scratch;  // one per part
    unsigned m_scratchN = 0;
    std::vector<float> m_block;      // bands rows of blockFrames, band-major
    unsigned m_blockFill = 0;
    std::uint64_t m_blockFirst = 0;  // frame number of the block's first frame
    unsigned m_blockSize = 0;        // frames in the block being scored
    float m_threshold = 2.0f;        // before SetThreshold nothing is found
    unsigned m_blockAlign = 2;
    std::vector<unsigned char> m_carry;  // a sample frame split across calls
    std::uint64_t m_samplesFed = 0;
    std::vector<SpecFind> m_finds;
    ISpecScoreSink* m_sink = nullptr;
    ISpecParallel* m_parallel = nullptr;
    unsigned m_parts = 1;
};

}  // namespace specmatch
