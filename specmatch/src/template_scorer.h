#pragma once
// One template's part of a block: multiply its band spectra into the live
// ones of its scored bands and sum them, one inverse transform, divide by
// the live patches' spread over those bands, raise to the template's
// exponent, and decide finds (threshold, local maximum, hold).
// Touches only the template's own state and the scratch it is given, so
// templates can be scored on several threads at once.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fftw_support.h"
#include "specmatch.h"
#include "template_set.h"
#include "transform_size.h"
#include "window_sums.h"

namespace specmatch {

struct TemplateState {
    std::shared_ptr<const TemplateSpectrum> spectrum;  // conjugated below: stored as transformed
    unsigned frames = 0;                               // M
    CTransformSize* size = nullptr;                    // of the spectrum's length, owned by the engine
    float threshold = 0.0f;
    float exponent = 1.0f;  // the score is r to this power (the template's length)

    // Decision state: the newest scored frame waits for its successor.
    float before = 0.0f;   // r(t - 1)
    float pending = 0.0f;  // r(t)
    bool hasPending = false;
    std::uint64_t pendingFrame = 0;  // t
    std::uint64_t holdEnd = 0;       // no find before this frame

    struct Found {
        std::uint64_t frame;
        float score;
    };
    std::vector<Found> found;  // since the engine last collected

    void ResetStream();
};

// Per-thread work space, sized for the longest transform, with its own
// inverse plans (one per length, made on first use): FFTW plans run on the
// arrays they were made with.
struct Scratch {
    FloatBuffer re, im;         // the summed products, split
    FloatBuffer products, out;  // the same interleaved; the inverse's output
    std::vector<float> scores;
    std::vector<double> sum, squares, weighted, banded;  // of the block's live patches over the scored bands
    std::vector<std::pair<unsigned, Plan>> inverses;
    void Size(unsigned maxN, unsigned blockFrames);
    void Inverse(unsigned n);  // re, im -> out
};

// Scores frames first .. first + q - 1 (the block that the transform
// sizes have just taken in) and decides all but the newest.
void ScoreBlock(TemplateState& t, unsigned short index, Scratch& scratch, const CWindowSums& sums, std::uint64_t first,
                unsigned q, ISpecScoreSink* sink);
// End of input: decides the newest scored frame as well.
void FinishStream(TemplateState& t);

}  // namespace specmatch
