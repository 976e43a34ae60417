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

// Whole-row passes of element-wise operations (`loop`, a lambda marked
// always_inline) compiled for eight-float lanes where the processor has
// them, else for the baseline: the same operations on each value, so the
// same values either way. Chosen by a plain test rather than an ifunc,
// whose resolver runs before a sanitiser's runtime is up.
template <class Loop>
__attribute__((target("avx2"))) void InWideLanes(const Loop& loop) {
    loop();
}
template <class Loop>
void InPlainLanes(const Loop& loop) {
    loop();
}
inline bool HasWideLanes() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
template <class Loop>
void InLanes(const Loop& loop) {
    if (HasWideLanes())
        InWideLanes(loop);
    else
        InPlainLanes(loop);
}

}  // namespace landmark
