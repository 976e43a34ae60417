#pragma once
// Learning: a sample's frames become a template patch. Quiet leading and
// trailing frames (summed band power more than trimDb below the loudest
// frame) are cut; the rest is centred and scaled to unit norm over all
// bands and frames, so a dot product with a live patch is the numerator of
// the Pearson correlation.

#include <string>
#include <vector>

#include "specmatch.h"

namespace specmatch {

struct TemplatePatch {
    unsigned frames = 0;        // M
    std::vector<float> values;  // band-major: values[b * M + j]
};

// `frames` rows of B values each (frame-major), with each frame's summed
// band power; `floor` is the front-end's per-band floor. Empty patch and a
// reason on refusal.
TemplatePatch MakeTemplatePatch(const std::vector<float>& frames, const std::vector<double>& power, unsigned bands,
                                double floor, const SpecConfig& config, std::string& reason);

}  // namespace specmatch
