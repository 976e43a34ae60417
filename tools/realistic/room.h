#pragma once
// A reverberant room, synthetic and seeded: an impulse response of a
// direct path, a few early reflections and a diffuse tail of decaying noise
// that loses its highs as it decays, scaled to unit energy so that a sound
// played in the room keeps its level.

#include <cstdint>

#include "sources.h"

namespace realistic {

struct Room {
    double rt60 = 0.0;          // seconds for the tail to fall by 60 dB
    double directToTail = 0.0;  // dB of the direct path over the tail's energy
    Signal response;            // at kRate
};

Room MakeRoom(std::uint64_t seed);

// `dry` played in the room: the full convolution (dry.size() +
// response.size() - 1 samples), by FFT.
Signal InRoom(const Signal& dry, const Room& room);

}  // namespace realistic
