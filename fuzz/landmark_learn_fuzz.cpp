// libFuzzer target: the landmark learner taking a sample from any bytes in
// any format record and channel the input chooses. A refusal says why; a
// sample learnt spans something and holds its hashes. (Matching is left
// out, as for the spectral learner.)
#include <cstdlib>

#include "fuzz_bytes.h"
#include "landmark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const tWAVEFORMATEX format = ChooseFormat(in);
    const unsigned channel = in.Byte() % 4;
    std::size_t n = 0;
    const std::uint8_t* pcm = in.Take(in.Left(), n);
    CLandmarkSet set;
    if (!set.Init(LandmarkConfig{})) std::abort();
    LandmarkRefusal why;
    if (!set.AddSample(pcm, n, format, channel, &why)) {
        if (why.text.empty() || set.SampleCount() != 0) std::abort();
        return 0;
    }
    if (set.SampleCount() != 1 || set.SampleSpanSamples(0) == 0 || set.HashCount() == 0) std::abort();
    return 0;
}
