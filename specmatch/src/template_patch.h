#pragma once
// Learning: a sample's frames become a template patch. Quiet leading and
// trailing frames (summed band power more than trimDb below the loudest
// frame) are cut; of the rest only the scored bands stay (the
// scoredBands with the highest mean value over the patch), centred and
// scaled to unit norm over those bands and all frames, so a dot product
// with a live patch's same bands is the numerator of their Pearson
// correlation. Each scored band's mean of those values is kept too: with
// them the same dot product also gives the numerator of the correlation
// with every band centred on its own mean.

#include <string>
#include <vector>

#include "specmatch.h"

namespace specmatch {

struct TemplatePatch {
    unsigned frames = 0;            // M
    std::vector<unsigned> bands;    // the scored bands, ascending
    std::vector<float> values;      // band-major: values[k * M + j] for band bands[k]
    std::vector<double> bandMeans;  // of values, per scored band
    double centredNorm = 0.0;       // the norm of values with each band's mean removed
};

// `frames` rows of B values each (frame-major), with each frame's summed
// band power; `floor` is the front-end's per-band floor. Empty patch and a
// reason on refusal.
TemplatePatch MakeTemplatePatch(const std::vector<float>& frames, const std::vector<double>& power, unsigned bands,
                                double floor, const SpecConfig& config, std::string& reason);

}  // namespace specmatch
