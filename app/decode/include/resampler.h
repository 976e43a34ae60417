#pragma once
// CResampler: one mono stream of float samples converted from one rate to
// another by libsoxr in streaming mode.
//
// Quality recipe: SOXR_HQ (20-bit precision, about 120 dB of stop-band
// rejection, pass band to 91% of the lower rate's Nyquist frequency),
// linear phase, one thread. soxr hides its own filter delay: output sample
// k stands for the moment k / outRate of the input, so positions convert
// by the rate ratio alone. Equal rates copy samples through untouched.
//
//   CResampler r;
//   r.Init(48000, 44100, reason);
//   n = r.Process(in, inCount, consumed, out, outCapacity);  // as input comes
//   n = r.Flush(out, outCapacity);                           // at the end, until 0

#include <cstddef>
#include <cstdint>
#include <string>

struct soxr;

class CResampler {
public:
    CResampler() = default;
    ~CResampler();
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;

    bool Init(std::uint32_t inRate, std::uint32_t outRate, std::string& reason);

    // Converts from `in` (up to inCount samples; `consumed` says how many
    // were taken) into `out` (at most outCapacity); returns samples written.
    std::size_t Process(const float* in, std::size_t inCount, std::size_t& consumed, float* out,
                        std::size_t outCapacity);
    // After the last input: the samples still held back; 0 when drained.
    std::size_t Flush(float* out, std::size_t outCapacity);

    bool PassThrough() const { return m_soxr == nullptr; }

private:
    soxr* m_soxr = nullptr;
};
