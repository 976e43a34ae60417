// libFuzzer target: CMotifscan::AddPattern16bit through a memory stream
// whose length claim, format record and channel the input chooses (the
// claim lets short inputs pass the length rule and exercises lying ones).
#include "fuzz_bytes.h"
#include "byte_stream.h"
#include "motifscan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const tWAVEFORMATEX format = ChooseFormat(in);
    const unsigned char channel = in.Byte();
    const std::uint8_t claim = in.Byte();
    std::size_t n = 0;
    const std::uint8_t* pcm = in.Take(in.Left(), n);
    int length = int(n);
    switch (claim % 4) {
    case 0: break;                                         // the truth
    case 1: length = 88200 * (1 + claim / 4 % 12); break;  // 1..12 s of mono, whatever is there
    case 2: length = int(std::uint32_t(claim) << 24);      // huge or negative
    default: length = int(n / 2); break;
    }
    CMotifscan detector;
    if (detector.Init(44100, 1) == 0) return 0;
    CByteStream stream(pcm, n, length);
    if (detector.AddPattern16bit(&stream, format, channel) != 0) {
        // Match a little of the same bytes against what was learnt.
        detector.SetWaveParam(PcmFormat(1, 44100));
        detector.Process(pcm, int(n < 65536 ? n : 65536));
    }
    return 0;
}
