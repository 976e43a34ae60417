// A program outside the tree that uses the installed libraries through
// their public headers alone: a DTMF code, a spectral find and an envelope
// detector's set-up. Exit status 0 when each library did its job.
#include <dialwatch.h>
#include <motifscan.h>
#include <specmatch.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A 16-bit mono format: two bytes per sample, so the byte rate is rate * 2 (16000 at 8000 Hz).
tWAVEFORMATEX Mono16(unsigned rate) { return {1, 1, rate, rate * 2, 2, 16, 0}; }

// Process takes bytes and reads them as little-endian PCM, so callers pass samples.size() * 2 as
// the byte count.
const unsigned char* Bytes(const std::vector<short>& samples) {
    return reinterpret_cast<const unsigned char*>(samples.data());
}

// With f1 = f2 = 0 both sines are 0, which gives silence. The two sines peak together at 16000,
// inside a short's range. The count truncates: 0.08 s at 8000 Hz is 640 samples.
void Tone(std::vector<short>& out, unsigned rate, double seconds, double f1, double f2) {
    const double pi = std::acos(-1.0);
    for (unsigned i = 0; i < unsigned(seconds * rate); ++i)
        out.push_back(short(8000.0 * (std::sin(2 * pi * f1 * i / rate) + std::sin(2 * pi * f2 * i / rate))));
}

// A 1 s sweep from 500 to 3000 Hz.
void Sweep(std::vector<short>& out, unsigned rate) {
    // The phase 500 t + 1250 t^2 has the derivative 500 + 2500 t, so the pitch rises from 500 Hz
    // at t = 0 to 3000 Hz at t = 1.
    const double pi = std::acos(-1.0);
    for (unsigned i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        out.push_back(short(12000.0 * std::sin(2 * pi * (500.0 * t + 1250.0 * t * t))));
    }
}

int Dialwatch() {
    const unsigned rate = 8000;
    const struct { double low, high; } keys[] = {{770, 1336}, {770, 1477}, {852, 1477}, {770, 1336}};  // 5 6 9 5
    std::vector<short> pcm;
    // There are 1600 silent samples before the first key and after the last, so the sequence has
    // room to end.
    Tone(pcm, rate, 0.2, 0, 0);
    // Gaps shorter than the four silent blocks that end a sequence.
    for (const auto& key : keys) {
        Tone(pcm, rate, 0.08, key.low, key.high);
        Tone(pcm, rate, 0.03, 0, 0);
    }
    Tone(pcm, rate, 0.2, 0, 0);
    static const unsigned char code[] = {'5', '6', '9', '5'};
    CDialwatch detector;
    detector.AddCode(code, 4);
    if (!detector.InitDTMF(Mono16(rate), 0, 4, 0)) return 0;
    detector.SetThreshold(0.7f);
    detector.Process(Bytes(pcm), int(pcm.size() * 2));
    std::printf("dialwatch: %u code(s) found\n", unsigned(detector.GetEventCount()));
    // The check passes only if exactly one code was reported.
    return detector.GetEventCount() == 1;
}

int Specmatch() {
    const unsigned rate = 44100;
    std::vector<short> sample, input;
    // The input is 1 s of silence, then the same sweep as the template, then 1 s of silence, so
    // one strong find is expected.
    Sweep(sample, rate);
    Tone(input, rate, 1.0, 0, 0);
    Sweep(input, rate);
    Tone(input, rate, 1.0, 0, 0);
    CSpecMatch matcher;
    if (!matcher.Init(SpecConfig{}) || !matcher.AddTemplate(Bytes(sample), sample.size() * 2, Mono16(rate), 0))
        return 0;
    matcher.SetThreshold(0.9f);
    matcher.Process(Bytes(input), input.size() * 2);
    // Frames are scored only when a block of 1024 frames (about 12 s) is complete. This 3 s input
    // never fills one, so without Flush nothing would be found.
    matcher.Flush();
    std::printf("specmatch: %zu find(s)\n", matcher.GetFindCount());
    return matcher.GetFindCount() == 1 && matcher.GetFind(0).score > 0.9f;
}

int Motifscan() {
    CMotifscan detector;
    if (!detector.Init(44100, 0)) return 0;
    detector.SetThreshold(0.7f);
    std::vector<short> silence(44100, 0);
    // One second of zeros should give no find at all.
    const int found = detector.Process(Bytes(silence), int(silence.size() * 2));
    std::printf("motifscan: ready, %d find(s) in silence\n", found);
    return found == 0;
}

}  // namespace

int main() {
    // The bitwise & runs all three checks, so each one prints even after an earlier one fails.
    const int ok = Dialwatch() & Specmatch() & Motifscan();
    return ok ? 0 : 1;
}
