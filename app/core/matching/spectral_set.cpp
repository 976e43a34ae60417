// The spectral matcher's samples: each read whole into memory, opened as
// the envelope matcher opens it (a 44.1 kHz 16-bit WAV heard on channel 0
// by the WAV opener, anything else decoded), and added as a template.
#include <algorithm>

#include "spectral_matcher.h"

bool CSpectralSet::Init() { return m_templates.Init(SpecConfig{}) != 0; }

void CSpectralSet::LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                             const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) {
    outcomes.emplace_back();
    SampleLearning& outcome = outcomes.back();
    CSampleOpening sample;
    if (!sample.Open(paths[first], stop, channel)) {
        outcome.reason = sample.Result().reason;
        return;
    }
    CIHarklingStream& stream = *sample.Stream();
    std::vector<unsigned char> data(sample.DataBytes());
    std::size_t got = 0;
    if (stream.Seek(0) > 0) {
        while (got < data.size()) {
            const int n = stream.Read(data.data(), int(got), int(std::min<std::size_t>(data.size() - got, 1 << 16)));
            if (n <= 0) break;
            got += std::size_t(n);
        }
    }
    if (got < data.size()) {
        outcome.reason = "cannot be read to its end";
        return;
    }
    SpecRefusal why;
    if (m_templates.AddTemplate(data.data(), data.size(), sample.Format(), 0, &why) == 0) {
        outcome.reason = why.text;
        return;
    }
    outcome.learnt = true;
    outcome.reason = "OK";
}

double CSpectralSet::PatternSeconds(std::size_t pattern, unsigned liveRate) const {
    return liveRate ? double(m_templates.TemplateSpanSamples(pattern)) / liveRate : 0.0;
}

std::unique_ptr<CLearntSet> MakeSpectralSet() { return std::make_unique<CSpectralSet>(); }
