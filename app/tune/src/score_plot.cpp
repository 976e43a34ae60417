/*
 * Draws a PlotData with cairo and writes it as SVG or PNG. DrawPlot stacks one strip per sample
 * down the left, each with score peaks per pixel column, a dashed threshold, finds and
 * annotations, above a shared time axis; when tuning data is present, a square panel of precision,
 * recall and F1 against threshold is drawn on the right. WritePlot checks the extension and sample
 * count, opens the file from CResultFiles, draws onto an SVG stream or an in-memory image that is
 * then streamed as PNG, and commits only when cairo reports success, discarding otherwise.
 */
#include "score_plot.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "result_files.h"
#include "result_line.h"
#include "result_writers.h"

namespace {

// Fixed pixel sizes: text stays readable at 1600 x 900.
constexpr double kFont = 15.0;
constexpr double kSmallFont = 13.0;
// Margins in pixels; kBottom holds the tick labels and the time title drawn 20 and 42 below the
// strips.
constexpr double kLeft = 78.0, kRight = 24.0, kTop = 46.0, kBottom = 58.0;
constexpr double kGap = 8.0;        // between strips
constexpr double kNameRow = 20.0;   // above each strip: the sample's name
constexpr double kFindBand = 12.0;  // inside each strip, above score 1: the finds
constexpr double kPanelWidth = 470.0;
constexpr double kMinStrip = 92.0;  // name row and strip together: strips of 72
// A PNG is held whole in memory (4 bytes a pixel): no taller than this, so
// strips shrink from 47 samples on, down to kLeastStrip.
constexpr int kMaxHeight = 4800;
constexpr double kLeastStrip = 48.0;  // name row and a strip of 28

struct Rgb {
    double r, g, b;
};
constexpr Rgb kInk{0.15, 0.15, 0.15}, kGrid{0.86, 0.86, 0.86}, kScore{0.12, 0.38, 0.72}, kThreshold{0.80, 0.12, 0.12},
    kFind{0.93, 0.55, 0.05}, kTruth{0.55, 0.82, 0.55}, kRecall{0.20, 0.60, 0.25};
// Used both for the strips' annotation spans and their legend mark, so the two match.
constexpr double kTruthAlpha = 0.55;
// 7 pixels on, 4 off, for every threshold line and its legend mark.
const double kDash[] = {7.0, 4.0};

void Color(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Maps data (x in [x0, x1], y in [0, 1]) into a pixel box.
struct Box {
    double left, top, width, height;
    double x0 = 0.0, x1 = 1.0;
    // When x1 is not above x0, every x maps to left instead of dividing by zero. With left 78,
    // width 1000 and x1 60, x 30 maps to 578.
    double X(double x) const { return left + (x1 > x0 ? (x - x0) / (x1 - x0) : 0.0) * width; }
    // Pixel y grows downward, so 1 maps to top and 0 to top + height.
    double Y(double y) const { return top + (1.0 - y) * height; }
};

enum class Align { Left, Centre, Right };

// Draws `text` and returns its advance.
// Cairo takes UTF-8 only and stops the whole drawing at one bad byte: a
// file name is shown with U+FFFD for each byte that is not.
double Text(cairo_t* cr, const std::string& raw, double x, double y, double size, Align align, Rgb c = kInk) {
    const std::string text = ShownText(raw);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // The offset makes x the text's start, middle or end.
    const double dx = align == Align::Left ? 0.0 : align == Align::Centre ? -e.x_advance / 2 : -e.x_advance;
    Color(cr, c);
    cairo_move_to(cr, x + dx, y);
    cairo_show_text(cr, text.c_str());
    return e.x_advance;
}

// Measures as Text does without drawing, so layout can be worked out before drawing.
double TextWidth(cairo_t* cr, const std::string& raw, double size) {
    const std::string text = ShownText(raw);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

std::string Clock(double seconds, bool hours) {
    // Rounded to the nearest whole second.
    const long s = std::max(0L, std::lround(seconds));  // axes start at 0
    return FormatResultTime(std::uint64_t(s), hours ? TimeStyle::Hours : TimeStyle::Minutes);
}

// A step of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min or 1, 2 h that
// gives at most `most` ticks.
double TimeStep(double seconds, int most) {
    // Example, 600 s with at most 8 ticks: 60 gives 10 ticks, 120 gives 5, so the step is 2 min.
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    for (double s : steps)
        if (seconds / s <= most) return s;
    // Past the table, whole hours: 200000 s with at most 8 ticks gives ceil(6.94) = 7 h.
    return std::ceil(seconds / most / 3600.0) * 3600.0;
}

std::string Fixed(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

void Frame(cairo_t* cr, const Box& b) {
    Color(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, b.left, b.top, b.width, b.height);
    cairo_stroke(cr);
}

// Legend marks, 26 x 12 pixels with their baseline at y.
enum class Mark { Area, Dashed, Bar, Span, Line };

void DrawMark(cairo_t* cr, Mark mark, Rgb c, double x, double y) {
    // Save and restore keep this mark's colour, width and dash from reaching later drawing.
    cairo_save(cr);
    switch (mark) {
    case Mark::Area:
    case Mark::Span:
        // Area uses the same 0.45 alpha as the score fill in DrawStrip.
        Color(cr, c, mark == Mark::Span ? kTruthAlpha : 0.45);
        cairo_rectangle(cr, x, y - 11.0, 26.0, 12.0);
        cairo_fill(cr);
        break;
    case Mark::Bar:
        Color(cr, c);
        cairo_rectangle(cr, x, y - 8.0, 26.0, 6.0);
        cairo_fill(cr);
        break;
    case Mark::Dashed:
    case Mark::Line:
        Color(cr, c);
        cairo_set_line_width(cr, mark == Mark::Dashed ? 1.5 : 3.0);
        if (mark == Mark::Dashed) cairo_set_dash(cr, kDash, 2, 0.0);
        Line(cr, x, y - 5.0, x + 26.0, y - 5.0);
        break;
    }
    cairo_restore(cr);
}

struct LegendItem {
    Mark mark;
    Rgb color;
    std::string name;
};

double LegendWidth(cairo_t* cr, const std::vector<LegendItem>& items) {
    double w = 0.0;
    // Each item takes 32 px for mark and gap, its name, then 18 px; the last gap is dropped. These
    // steps must match DrawLegend or a right-aligned legend overruns.
    for (const LegendItem& item : items) w += 32.0 + TextWidth(cr, item.name, kSmallFont) + 18.0;
    return w - 18.0;
}

// One row of marks and names from x on, baseline y.
void DrawLegend(cairo_t* cr, const std::vector<LegendItem>& items, double x, double y) {
    for (const LegendItem& item : items) {
        DrawMark(cr, item.mark, item.color, x, y);
        x += 32.0;
        x += Text(cr, item.name, x, y, kSmallFont, Align::Left) + 18.0;
    }
}

// The highest curve value within each pixel column, so that a peak one
// point wide stays visible however long the input.
std::vector<float> PixelPeaks(const PlotSample& s, const Box& b) {
    // At least one column, even for a zero-width box.
    const auto columns = std::size_t(std::max(1.0, std::ceil(b.width)));
    std::vector<float> peaks(columns, 0.0f);
    for (std::size_t k = 0; k < s.curve.size(); ++k) {
        // Point k covers k to k + 1 times curveSeconds. Over 1000 px for 100 s at 0.01 s a point,
        // each covers 0.1 px, so ten points share a column.
        const double x0 = b.X(double(k) * s.curveSeconds) - b.left, x1 = b.X(double(k + 1) * s.curveSeconds) - b.left;
        // Points run forward in time, so once one starts past the last column all later ones do
        // too.
        if (x0 >= double(columns)) break;
        const auto first = std::size_t(std::max(0.0, std::floor(x0)));
        // ceil(x1) - 1 keeps a point ending on a column edge out of the next column: 2.3 to 4.0 px
        // covers columns 2 and 3.
        const auto last = std::min(columns - 1, std::size_t(std::max(0.0, std::ceil(x1) - 1.0)));
        for (std::size_t c = first; c <= last && c < columns; ++c)
            peaks[c] = std::max(peaks[c], std::min(1.0f, s.curve[k]));
    }
    return peaks;
}

// `b` is the whole strip; scores take it below the band of finds.
void DrawStrip(cairo_t* cr, const PlotSample& s, const Box& b, bool labelScores) {
    Box score = b;
    score.top += kFindBand;
    score.height -= kFindBand;
    cairo_save(cr);
    // The clip keeps annotations, finds and curve from spilling past the strip into the margins.
    cairo_rectangle(cr, b.left, b.top, b.width, b.height);
    cairo_clip(cr);
    Color(cr, kTruth, kTruthAlpha);
    for (const auto& a : s.annotations) {
        // At least 2 px wide, so a zero-length annotation stays visible.
        const double x0 = b.X(a.first), x1 = std::max(b.X(a.second), x0 + 2.0);
        cairo_rectangle(cr, x0, b.top, x1 - x0, b.height);
        cairo_fill(cr);
    }
    Color(cr, kGrid);
    cairo_set_line_width(cr, 1.0);
    Line(cr, b.left, score.Y(0.5), b.left + b.width, score.Y(0.5));
    Line(cr, b.left, score.Y(1.0), b.left + b.width, score.Y(1.0));

    // The curve as a light area under the peaks, one step per pixel
    // column, edged in full colour: annotations show through.
    const std::vector<float> peaks = PixelPeaks(s, b);
    // The outline starts at the bottom left, steps across column by column and closes along score
    // 0.
    cairo_move_to(cr, b.left, score.Y(0.0));
    for (std::size_t c = 0; c < peaks.size(); ++c) {
        const double y = score.Y(peaks[c]);
        cairo_line_to(cr, b.left + double(c), y);
        cairo_line_to(cr, b.left + double(c + 1), y);
    }
    cairo_line_to(cr, b.left + double(peaks.size()), score.Y(0.0));
    cairo_close_path(cr);
    Color(cr, kScore, 0.45);
    // fill_preserve keeps the path for the solid edge stroked next.
    cairo_fill_preserve(cr);
    Color(cr, kScore);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    Color(cr, kFind);
    for (const auto& f : s.finds) {
        // At least 3 px wide, so a short find stays visible.
        const double x0 = b.X(f.first), x1 = std::max(b.X(f.second), x0 + 3.0);
        cairo_rectangle(cr, x0, b.top + 2.0, x1 - x0, kFindBand - 4.0);
        cairo_fill(cr);
    }

    Color(cr, kThreshold);
    cairo_set_line_width(cr, 1.5);
    cairo_set_dash(cr, kDash, 2, 0.0);
    Line(cr, b.left, score.Y(s.threshold), b.left + b.width, score.Y(s.threshold));
    // Dropping the clip and dash here lets the frame and labels below draw solid and outside the
    // strip.
    cairo_restore(cr);

    Frame(cr, b);
    // Name and threshold sit above the strip, clear of the data.
    const double nameWidth = Text(cr, s.name, b.left, b.top - 5.0, kFont, Align::Left);
    Text(cr, "threshold " + Fixed(s.threshold, 2), b.left + nameWidth + 14.0, b.top - 5.0, kSmallFont, Align::Left,
         kThreshold);
    Color(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    for (double y : {0.0, 0.5, 1.0}) {
        Line(cr, b.left - 4.0, score.Y(y), b.left, score.Y(y));
        if (labelScores) Text(cr, Fixed(y, 1), b.left - 6.0, score.Y(y) + 4.5, kSmallFont, Align::Right);
    }
}

void DrawTimeAxis(cairo_t* cr, const Box& b, double seconds, double bottom) {
    // At most one tick per 110 px, at least 2: 1000 px allows 9.
    const double step = TimeStep(seconds, std::max(2, int(b.width / 110.0)));
    const bool hours = seconds >= 3600.0;
    cairo_set_line_width(cr, 1.0);
    // The 1e-9 lets a tick land on the end despite rounding in the sums.
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        Color(cr, kInk);
        Line(cr, b.X(t), bottom, b.X(t), bottom + 5.0);
        Text(cr, Clock(t, hours), b.X(t), bottom + 20.0, kSmallFont, Align::Centre);
    }
    Text(cr, hours ? "time (h:mm:ss)" : "time (m:ss)", b.left + b.width / 2, bottom + 42.0, kFont, Align::Centre);
}

void DrawTuning(cairo_t* cr, const PlotTuning& t, const Box& b) {
    Color(cr, kGrid);
    cairo_set_line_width(cr, 1.0);
    for (double v = 0.1; v < 1.0; v += 0.1) {
        Line(cr, b.X(v), b.top, b.X(v), b.top + b.height);
        Line(cr, b.left, b.Y(v), b.left + b.width, b.Y(v));
    }
    struct Series {
        const std::vector<double>* values;
        Rgb color;
        const char* name;
    } series[] = {{&t.precision, kScore, "precision"}, {&t.recall, kRecall, "recall"}, {&t.f1, kInk, "F1"}};
    cairo_set_line_width(cr, 2.2);
    for (const Series& s : series) {
        Color(cr, s.color);
        for (std::size_t k = 0; k < t.thresholds.size(); ++k) {
            const double x = b.X(t.thresholds[k]), y = b.Y((*s.values)[k]);
            // Each series starts a fresh path, so the curves are not joined to one another.
            if (k == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    Color(cr, kThreshold);
    cairo_set_line_width(cr, 1.5);
    cairo_set_dash(cr, kDash, 2, 0.0);
    Line(cr, b.X(t.best), b.top, b.X(t.best), b.top + b.height);
    // No save and restore here, so the dash is cleared by hand before the solid frame.
    cairo_set_dash(cr, nullptr, 0, 0.0);
    Frame(cr, b);

    // The 1.0001 keeps the 1.0 label despite rounding in the sums of 0.2.
    for (double v = 0.0; v <= 1.0001; v += 0.2) {
        Text(cr, Fixed(v, 1), b.X(v), b.top + b.height + 20.0, kSmallFont, Align::Centre);
        Text(cr, Fixed(v, 1), b.left - 6.0, b.Y(v) + 4.5, kSmallFont, Align::Right);
    }
    Text(cr, "threshold", b.left + b.width / 2, b.top + b.height + 40.0, kFont, Align::Centre);
    Text(cr, "precision, recall, F1 (all samples)", b.left + b.width / 2, b.top - 10.0, kFont, Align::Centre);
    // The legend below the axis, where no curve runs.
    const std::vector<LegendItem> items = {{Mark::Line, kScore, "precision"},
                                           {Mark::Line, kRecall, "recall"},
                                           {Mark::Line, kInk, "F1"},
                                           {Mark::Dashed, kThreshold, "best " + Fixed(t.best, 2)}};
    DrawLegend(cr, items, b.left + (b.width - LegendWidth(cr, items)) / 2, b.top + b.height + 68.0);
}

}  // namespace

std::optional<PlotFormat> PlotFileKind(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    // Only a dot in the last path component counts: "dir.v/plot" has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // Case is ignored: "PLOT.PNG" is a PNG.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "svg") return PlotFormat::Svg;
    if (ext == "png") return PlotFormat::Png;
    return std::nullopt;
}

int PlotWidth() { return 1600; }

int PlotHeight(std::size_t samples) {
    // Three samples give 404 px, raised to 900; sixty give 6104, cut to kMaxHeight.
    const double strips = double(samples) * (kMinStrip + kGap) + kTop + kBottom;
    return std::min(kMaxHeight, std::max(900, int(std::ceil(strips))));
}

// (4800 - 104) / (48 + 8) = 83.9, so 83 samples.
std::size_t PlotMaxSamples() { return std::size_t((kMaxHeight - kTop - kBottom) / (kLeastStrip + kGap)); }

bool PlotFits(std::size_t samples, const std::string& path, std::string& error) {
    if (samples <= PlotMaxSamples()) return true;
    error = path + ": a plot shows at most " + std::to_string(PlotMaxSamples()) + " samples, " +
            std::to_string(samples) + " were given";
    return false;
}

void DrawPlot(cairo_t* cr, const PlotData& data, double width, double height) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // The panel and its 40 px gap are taken from the strips' width.
    const double panel = data.tuning ? kPanelWidth + 40.0 : 0.0;
    const double stripsWidth = width - kLeft - kRight - panel;
    Text(cr, data.title, kLeft, 24.0, kFont + 2.0, Align::Left);

    // What the strips show, on the title's row at the strips' right end.
    std::vector<LegendItem> items = {
        {Mark::Area, kScore, "score"}, {Mark::Dashed, kThreshold, "threshold"}, {Mark::Bar, kFind, "find"}};
    bool annotated = false;
    for (const PlotSample& s : data.samples) annotated = annotated || !s.annotations.empty();
    if (annotated) items.push_back({Mark::Span, kTruth, "annotation"});
    if (!data.samples.empty()) DrawLegend(cr, items, kLeft + stripsWidth - LegendWidth(cr, items), 24.0);

    const std::size_t n = data.samples.size();
    const double area = height - kTop - kBottom;
    // Adding kGap lets the last strip end flush with no gap after it. For height 4800 and 83
    // samples: area 4696, pitch 56.67, strip 28.67.
    const double pitch = n ? (area + kGap) / double(n) : area;
    const double strip = pitch - kGap - kNameRow;
    // A zero or negative length falls back to 1 s, so the time scale never collapses.
    const double seconds = data.seconds > 0.0 ? data.seconds : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        Box b{kLeft, kTop + double(i) * pitch + kNameRow, stripsWidth, strip};
        b.x1 = seconds;
        // Score labels go on every strip at least 60 px tall; otherwise only on the last.
        DrawStrip(cr, data.samples[i], b, strip >= 60.0 || i + 1 == n);
    }
    if (n) {
        Box axis{kLeft, kTop, stripsWidth, area};
        axis.x1 = seconds;
        DrawTimeAxis(cr, axis, seconds, kTop + area);
        cairo_save(cr);
        // The score name runs upward, centred on the strips' height at the left edge.
        cairo_translate(cr, 22.0, kTop + area / 2);
        cairo_rotate(cr, -M_PI / 2);
        Text(cr, data.scoreName, 0.0, 0.0, kFont, Align::Centre);
        cairo_restore(cr);
    }

    if (data.tuning) {
        // Beside the strips, or alone in the middle when there are none
        // (tuning over several inputs).
        const double side = n ? std::min(kPanelWidth - 40.0, area - 100.0) : area - 100.0;
        const double left = n ? width - kRight - side : (width - side) / 2;
        DrawTuning(cr, *data.tuning, Box{left, kTop + 20.0, side, side});
    }
    cairo_restore(cr);
}

namespace {

cairo_status_t ToFile(void* closure, const unsigned char* data, unsigned int length) {
    // A short write becomes a cairo write error, which then shows up in the surface or PNG status.
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool WritePlot(const std::string& path, const PlotData& data, std::string& error) {
    CResultFiles files(false);
    return WritePlot(path, data, files, error);
}

bool WritePlot(const std::string& path, const PlotData& data, CResultFiles& files, std::string& error) {
    const std::optional<PlotFormat> kind = PlotFileKind(path);
    if (!kind) {
        error = path + ": a plot file ends in .svg or .png";
        return false;
    }
    if (!PlotFits(data.samples.size(), path, error)) return false;
    std::string temporary;
    std::FILE* out = files.Create(path, temporary, error);
    if (!out) return false;
    const int width = PlotWidth(), height = PlotHeight(data.samples.size());
    cairo_surface_t* surface = *kind == PlotFormat::Svg
                                   ? cairo_svg_surface_create_for_stream(ToFile, out, width, height)
                                   : cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (*kind == PlotFormat::Svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    DrawPlot(cr, data, width, height);
    // The context's status is read before it is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && *kind == PlotFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, ToFile, out);
    // Finishing flushes the SVG to the stream, so write errors reach the surface status read next.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // Cairo's own words: the plot could not be drawn or written.
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        // On failure the partly written file is handed back to be discarded; on success Commit
        // puts it at path.
        files.Discard(out, temporary);
        return false;
    }
    return files.Commit(out, temporary, path, error);
}
