#pragma once
// The spectral matcher: Specmatch with its default features, and the
// samples it learns as templates, one file at a time, each read whole into
// memory.

#include <memory>
#include <vector>

#include "learnt_set.h"
#include "specmatch.h"

class ISoundMatcher;  // sound_matcher.h

class CSpectralSet final : public CLearntSet {
public:
    bool Init() override;
    // One entry per call.
    void LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                   const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) override;
    double PatternSeconds(std::size_t pattern, unsigned liveRate) const override;

    const CSpecTemplateSet& Templates() const { return m_templates; }

private:
    CSpecTemplateSet m_templates;
};

std::unique_ptr<ISoundMatcher> MakeSpectralMatcher(unsigned threads);
std::unique_ptr<CLearntSet> MakeSpectralSet();
