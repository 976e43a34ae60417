// The spectral matcher's samples: each read whole into memory, opened as
// the envelope matcher opens it (a 44.1 kHz 16-bit WAV heard on channel 0
// by the WAV opener, anything else decoded), and added as a template.
#include "spectral_matcher.h"

bool CSpectralSet::Init() { return m_templates.Init(SpecConfig{}) != 0; }

void CSpectralSet::LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                             const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) {
    outcomes.emplace_back();
    LearnWholeSample(
        paths[first], stop, channel, outcomes.back(),
        [&](const unsigned char* data, std::size_t bytes, const tWAVEFORMATEX& format, std::string& reason) {
            SpecRefusal why;
            if (m_templates.AddTemplate(data, bytes, format, 0, &why) != 0) return true;
            reason = why.text;
            return false;
        });
}

double CSpectralSet::PatternSeconds(std::size_t pattern, unsigned liveRate) const {
    return liveRate ? double(m_templates.TemplateSpanSamples(pattern)) / liveRate : 0.0;
}

std::unique_ptr<CLearntSet> MakeSpectralSet() { return std::make_unique<CSpectralSet>(); }
