// libFuzzer target: CMotifscan::Process over any bytes, cut into blocks at
// places the input chooses, under a format record from ChooseFormat, with
// two learnt patterns attached so matching runs too.
#include <cmath>
#include <memory>
#include <vector>

#include "fuzz_bytes.h"
#include "byte_stream.h"
#include "motifscan.h"

namespace {

// Learnt once: two bursts of 800 Hz and 2000 Hz tones, 1.2 s each.
const CPatternSet& Patterns() {
    static const std::unique_ptr<CPatternSet> set = [] {
        auto s = std::make_unique<CPatternSet>();
        s->Init(44100);
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<std::uint8_t> pcm;
            for (int i = 0; i < 52920; ++i) {
                const double t = i / 44100.0;
                const double f = (int(t * 10) + variant) % 2 ? 800.0 : 2000.0;
                const auto v = std::int16_t(8000.0 * std::sin(2 * M_PI * f * t));
                pcm.push_back(std::uint8_t(v));
                pcm.push_back(std::uint8_t(std::uint16_t(v) >> 8));
            }
            CByteStream stream(pcm.data(), pcm.size(), int(pcm.size()));
            s->AddPattern16bit(&stream, PcmFormat(1, 44100), 0);
        }
        return s;
    }();
    return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const tWAVEFORMATEX format = ChooseFormat(in);
    CMotifscan detector;
    const std::uint8_t setup = in.Byte();
    if (setup & 1) detector.Init(format.nSamplesPerSec, setup & 2 ? 1 : 0);
    if (setup & 4) detector.AttachPatterns(Patterns());
    detector.SetThreshold(in.Byte() / 255.0f, in.Byte() / 255.0f);
    detector.SetWaveParam(format);
    while (in.Left() > 0) {
        std::size_t n = 0;
        const std::uint8_t* block = in.Take(in.U16(), n);
        if (detector.Process(block, int(n)) != 0) {
            for (unsigned short k = 0; k < detector.GetEventCount(); ++k) {
                (void)detector.GetEvent(k);
                (void)detector.GetEventScore(k);
                (void)detector.GetEventSampleCount(k);
            }
            detector.ClearEventList();
        }
    }
    return 0;
}
