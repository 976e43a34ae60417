/*
 * Converts mono float samples from one rate to another through soxr, or copies them through
 * unchanged when the rates match. Init sets soxr up or tears it down, Process feeds input in
 * pieces, and Flush drains what soxr still holds once the input has ended.
 */
#include "resampler.h"

#include <algorithm>
#include <cstring>

#include <soxr.h>

CResampler::~CResampler() {
    if (m_soxr) soxr_delete(m_soxr);
}

bool CResampler::Init(std::uint32_t inRate, std::uint32_t outRate, std::string& reason) {
    if (m_soxr) soxr_delete(m_soxr);
    m_soxr = nullptr;
    // With equal rates m_soxr stays null, which turns Process into a copy and Flush into a no-op.
    if (inRate == outRate) return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(inRate, outRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || m_soxr == nullptr) {
        reason = std::string("rate conversion: ") + soxr_strerror(error);
        if (m_soxr) soxr_delete(m_soxr);
        m_soxr = nullptr;
        return false;
    }
    return true;
}

std::size_t CResampler::Process(const float* in, std::size_t inCount, std::size_t& consumed, float* out,
                                std::size_t outCapacity) {
    if (m_soxr == nullptr) {
        // It copies as much as fits on both sides: 1000 frames in with room for 256 copies 256 and
        // reports 256 consumed.
        consumed = std::min(inCount, outCapacity);
        std::memcpy(out, in, consumed * sizeof(float));
        return consumed;
    }
    std::size_t done = 0;
    consumed = 0;
    // A soxr error gives 0 frames made.
    if (soxr_process(m_soxr, in, inCount, &consumed, out, outCapacity, &done) != nullptr) return 0;
    return done;
}

std::size_t CResampler::Flush(float* out, std::size_t outCapacity) {
    if (m_soxr == nullptr) return 0;
    std::size_t done = 0;
    // A null input tells soxr the input is over, so it emits its filter's tail. 0 means nothing is
    // left.
    if (soxr_process(m_soxr, nullptr, 0, nullptr, out, outCapacity, &done) != nullptr) return 0;
    return done;
}
