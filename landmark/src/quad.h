#pragma once
// Four floats at once for the correlation loops: element-wise, so each
// element's sums are the same additions in the same order as one lane at a
// time (the compiler, left to itself, reduced across lanes one float at a
// time).

namespace landmark {

typedef float Quad __attribute__((vector_size(16)));

inline Quad LoadQuad(const float* p) {
    Quad q;
    __builtin_memcpy(&q, p, sizeof q);
    return q;
}

inline void StoreQuad(float* p, Quad q) { __builtin_memcpy(p, &q, sizeof q); }

}  // namespace landmark
