/*
 * MakeTemplatePatch turns a template's frames (frame-major, bands values each) and per-frame
 * powers into a patch. It refuses empty or silent input, trims frames that fall below a level set
 * relative to the loudest from both ends, and checks the remaining length. It keeps the strongest
 * bands by mean and lays their values out band-major, centred on the overall mean and scaled to
 * unit norm. It also records each band's mean of those values and the norm left after removing
 * them. On refusal it sets reason and returns a default patch.
 */
#include "template_patch.h"

#include <algorithm>
#include <cmath>

namespace specmatch {

namespace {

// The `count` bands with the highest mean over frames first .. first + m - 1
// (the lower band first among equals), ascending.
std::vector<unsigned> StrongestBands(const std::vector<float>& frames, std::size_t first, std::size_t m, unsigned bands,
                                     unsigned count) {
    // Sums stand in for means: dividing by m would not change the order.
    std::vector<double> mean(bands, 0.0);
    for (std::size_t j = first; j < first + m; ++j)
        for (unsigned b = 0; b < bands; ++b) mean[b] += frames[j * bands + b];
    std::vector<unsigned> order(bands);
    for (unsigned b = 0; b < bands; ++b) order[b] = b;
    // Descending by mean; the stable sort keeps the lower band first among ties.
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return mean[a] > mean[b]; });
    order.resize(std::min(count, bands));
    // Back to ascending band order for the layout below.
    std::sort(order.begin(), order.end());
    return order;
}

}  // namespace

TemplatePatch MakeTemplatePatch(const std::vector<float>& frames, const std::vector<double>& power, unsigned bands,
                                double floor, const SpecConfig& config, std::string& reason) {
    TemplatePatch patch;
    if (power.empty()) {
        reason = "shorter than one analysis frame (" + std::to_string(config.frameSize) + " samples)";
        return patch;
    }
    const double loudest = *std::max_element(power.begin(), power.end());
    // Digital silence and dither sit near the floor in every band.
    if (!(loudest > 10.0 * floor * bands)) {
        reason = "silent: no frame rises 10 dB above the floor";
        return patch;
    }
    // Example: trimDb 30 makes quiet one thousandth of the loudest frame.
    const double quiet = loudest * std::pow(10.0, -config.trimDb / 10.0);
    std::size_t first = 0, last = power.size() - 1;
    while (power[first] < quiet) ++first;
    while (power[last] < quiet) --last;
    const std::size_t m = last - first + 1;
    if (m < kMinTemplateFrames) {
        reason = "too short: " + std::to_string(m) + " frames after trimming quiet ends, needs " +
                 std::to_string(kMinTemplateFrames);
        return patch;
    }
    if (m > config.maxTemplateFrames) {
        reason = "too long: " + std::to_string(m) + " frames after trimming quiet ends, at most " +
                 std::to_string(config.maxTemplateFrames);
        return patch;
    }
    const std::vector<unsigned> scored = StrongestBands(frames, first, m, bands, config.scoredBands);
    std::vector<double> v(m * scored.size());
    double sum = 0.0;
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < scored.size(); ++k) {
            const double x = frames[(first + j) * bands + scored[k]];
            // Band-major: band k's m frames sit at k * m .. k * m + m - 1.
            v[k * m + j] = x;
            sum += x;
        }
    const double mean = sum / double(v.size());
    double norm = 0.0;
    for (double& x : v) {
        x -= mean;
        norm += x * x;
    }
    norm = std::sqrt(norm);
    // The same value in every scored band and frame: nothing to correlate with.
    if (!(norm > 1e-3 * std::sqrt(double(v.size())))) {
        reason = "no variation over its bands and frames";
        return patch;
    }
    std::vector<float> values(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) values[i] = float(v[i] / norm);
    std::vector<double> means(scored.size(), 0.0);
    double centred = 0.0;
    for (std::size_t k = 0; k < scored.size(); ++k) {
        for (std::size_t j = 0; j < m; ++j) means[k] += values[k * m + j];
        means[k] /= double(m);
        for (std::size_t j = 0; j < m; ++j) centred += (values[k * m + j] - means[k]) * (values[k * m + j] - means[k]);
    }
    centred = std::sqrt(centred);
    // Each band steady over the frames: no shape in time to correlate with.
    if (config.bandCentred && !(centred > 1e-3)) {
        reason = "no variation over time in its bands";
        return patch;
    }
    patch.frames = unsigned(m);
    patch.bands = scored;
    patch.values = std::move(values);
    patch.bandMeans = std::move(means);
    patch.centredNorm = centred;
    return patch;
}

}  // namespace specmatch
