#pragma once
// Score plots: for each sample a strip with its score over the input's
// time (the highest score of each stretch, 0..1), its match threshold as a
// dashed line, its finds as bars in a band above the scores and, when
// given, the annotations as shaded spans; the sample's name and threshold
// above its strip, a legend on the title's row. With tuning results a
// panel on the right with precision, recall and F1 over the thresholds,
// the best threshold marked and the legend below the panel (without
// samples, the panel alone in the middle). Axes are
// labelled in time (m:ss or h:mm:ss) and score. Nothing is drawn over the
// data but the data.
//
// DrawPlot draws on any Cairo context and knows nothing of files;
// WritePlot makes an SVG or PNG file of PlotWidth() x PlotHeight(n) pixels
// (1600 x 900, taller from 8 samples on so each strip keeps 72 pixels, at
// most 4800 pixels: strips shrink from 47 samples on; PlotMaxSamples() is the
// most one plot shows).

#include <cairo.h>

#include "result_files.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class PlotFormat { Svg, Png };

// By the file name's extension (.svg, .png; any case); unset otherwise.
std::optional<PlotFormat> PlotFileKind(const std::string& path);

struct PlotSample {
    std::string name;           // shown in the strip
    std::vector<float> curve;   // highest score (cosine) of each stretch
    double curveSeconds = 1.0;  // seconds per curve point
    float threshold = 0.0f;
    std::vector<std::pair<double, double>> finds;        // start_s, end_s
    std::vector<std::pair<double, double>> annotations;  // start, end
};

struct PlotTuning {
    std::vector<float> thresholds;              // ascending
    std::vector<double> precision, recall, f1;  // all samples, per threshold
    float best = 0.0f;
};

struct PlotData {
    std::string title;
    std::string scoreName = "score (cosine)";  // the strips' vertical axis
    double seconds = 0.0;                      // the input's length
    std::vector<PlotSample> samples;
    std::optional<PlotTuning> tuning;
};

int PlotWidth();
int PlotHeight(std::size_t samples);
std::size_t PlotMaxSamples();
// False with "PATH: a plot shows at most N samples, M were given": for a
// check before the search whose scores it would draw.
bool PlotFits(std::size_t samples, const std::string& path, std::string& error);

// Draws `data` into the rectangle (0, 0, width, height) of `cr`.
void DrawPlot(cairo_t* cr, const PlotData& data, double width, double height);

// Writes the plot to `path` (format by extension) through `files` (a
// temporary name renamed into place, see result_files.h). False with the
// reason naming PATH.
bool WritePlot(const std::string& path, const PlotData& data, CResultFiles& files, std::string& error);
bool WritePlot(const std::string& path, const PlotData& data, std::string& error);
