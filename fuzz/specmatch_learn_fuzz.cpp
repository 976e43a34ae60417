// libFuzzer target: the spectral matcher learning a template from any
// bytes in any format record and channel the input chooses. A refusal says
// why; a template learnt spans at least the shortest length and at most the
// configured one. (Matching is left out: one block's transforms cost a
// thousand learnings.)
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
    return 0;
}
