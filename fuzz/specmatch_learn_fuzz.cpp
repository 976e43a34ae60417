// libFuzzer target: the spectral matcher learning a template from any
// bytes in any format record and channel the input chooses, then matching
// a little of the same bytes. A refusal says why; a template learnt spans
// at least the shortest length and at most the configured one.
#include <cstdlib>

#include "fuzz_bytes.h"
#include "specmatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const tWAVEFORMATEX format = ChooseFormat(in);
    const unsigned channel = in.Byte() % 4;
    std::size_t n = 0;
    const std::uint8_t* pcm = in.Take(in.Left(), n);
    CSpecMatch matcher;
    if (!matcher.Init(SpecConfig{})) std::abort();
    SpecRefusal why;
    if (!matcher.AddTemplate(pcm, n, format, channel, &why)) {
        if (why.text.empty() || matcher.TemplateCount() != 0) std::abort();
        return 0;
    }
    const unsigned frames = matcher.TemplateFrames(0);
    if (frames < kMinTemplateFrames || frames > matcher.Config().maxTemplateFrames) std::abort();
    matcher.SetThreshold(0.5f);
    matcher.SetWaveParam(PcmFormat(1, 44100));
    matcher.Process(pcm, n < 65536 ? n : 65536);
    matcher.Flush();
    return 0;
}
