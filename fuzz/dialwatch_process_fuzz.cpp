// libFuzzer target: CDialwatch set up as the input chooses (DTMF, the
// telephone profile or single tones, format record from ChooseFormat, codes, capacity, threshold), then
// Process over the rest cut into blocks at places the input chooses.
#include <vector>

#include "dialwatch.h"
#include "fuzz_bytes.h"

// Builds a CDialwatch from the input's front bytes, then feeds the rest as blocks, each led by a
// 16-bit word that sets the block's length and optional actions. Bits of `setup` choose
// subtraction, reset, the tone family, lowered tones, digit reporting and the two-sample Process
// overload. After each block the digit and key-press lists are read and cleared, and so are the
// events after a match.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const tWAVEFORMATEX format = ChooseFormat(in);
    const std::uint8_t setup = in.Byte();
    // Codes are kept by pointer: their bytes live in `codes` until the end.
    std::vector<std::vector<unsigned char>> codes(in.Byte() % 8);
    CDialwatch detector;
    for (auto& code : codes) {
        // Lengths run from 0 to 11, so empty codes reach AddCode too.
        const std::size_t length = in.Byte() % 12;
        for (std::size_t i = 0; i < length; ++i) code.push_back("0123456789*#ABCD"[in.Byte() % 16]);
        detector.AddCode(code.data(), static_cast<unsigned char>(code.size()));
    }
    const unsigned char capacity = in.Byte();
    const int subtract = setup & 1;
    const int reset = setup & 2 ? 1 : 0;
    if (setup & 4) {
        std::vector<int> tones(in.Byte() % 12);
        // With bit 8 set, tones span -1000 to 64535 instead of 0 to 65535.
        for (int& hz : tones) hz = int(in.U16()) - (setup & 8 ? 1000 : 0);
        detector.InitSTMF(format, subtract, capacity, tones.data(), static_cast<unsigned char>(tones.size()), reset);
    } else if (setup & 64) {
        detector.InitTelephoneDTMF(format, subtract, capacity, reset);
    } else {
        detector.InitDTMF(format, subtract, capacity, reset);
    }
    const std::uint8_t t = in.Byte();
    // 255 gives 1e30f; every other byte gives 0 to 254/64, about 3.97.
    detector.SetThreshold(t == 255 ? 1e30f : t / 64.0f);
    detector.ReportDigits(setup & 16 ? 1 : 0);
    // Each pass reads a U16 first, so Left shrinks even when want is 0, and the loop ends.
    while (in.Left() > 0) {
        std::size_t n = 0;
        const std::uint16_t want = in.U16();
        const std::uint8_t* block = in.Take(want, n);
        // This path uses only the first four bytes, as two little-endian shorts; the rest of the
        // block goes unused.
        const int matched = (setup & 32) && n >= 4
                                ? detector.Process(short(block[0] | block[1] << 8), short(block[2] | block[3] << 8))
                                : detector.Process(block, int(n));
        for (unsigned short k = 0; k < detector.GetDigitCount(); ++k) {
            (void)detector.GetDigit(k);
            (void)detector.GetDigitSampleCount(k);
        }
        detector.ClearDigits();
        if (want & 0x0800) detector.FinishKeyPress();
        for (unsigned short k = 0; k < detector.GetKeyPressCount(); ++k) (void)detector.GetKeyPress(k);
        detector.ClearKeyPresses();
        if (matched) {
            for (unsigned short k = 0; k < detector.GetEventCount(); ++k) {
                (void)detector.GetEvent(k);
                (void)detector.GetEventSampleCount(k);
            }
            detector.ClearEvents();
        }
        // Only words with all four top bits set reset the decoder.
        if ((want & 0xF000) == 0xF000) detector.ResetDecoder();
    }
    return 0;
}
