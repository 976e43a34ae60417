/*
 * Draws one input at a time as a strip: a level trace built from per-block peaks, fed in by
 * AddLevel after BeginOverview, with a coloured mark for each result-model row whose input matches
 * the shown one. The view is a start and a span in seconds; a span of 0 means the whole input.
 * SecondsAt and XOf map between the view and pixels, and ClampView brings the view back into range
 * after each zoom or scroll. Clicks and double-clicks hit-test marks through FindAt and emit
 * findClicked, and the wheel zooms or scrolls.
 */
#include "timeline_widget.h"

#include "result_line.h"

#include "result_model.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int kMarkHalo = 4;            // pixels either side a click still hits a mark
constexpr double kNarrowSeconds = 1.0;  // the narrowest view

// Room kept for the "+N" count of legend entries left out, sized for three digits.
int MoreWidth(const QFontMetrics& fm) { return fm.horizontalAdvance(QStringLiteral("+999")); }

}  // namespace

QColor TraceColour(const QPalette& palette)
{
    // The text colour two thirds of the way from the background: as far
    // from it as the text is, light or dark theme alike, yet quieter.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // Integer blend per channel: a white base and black text give 255 + (0 - 255) * 2 / 3 = 85 in
    // each channel.
    const auto mix = [](int from, int to) { return from + (to - from) * 2 / 3; };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

CTimelineWidget::CTimelineWidget(const CResultModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(
        QStringLiteral("Click a mark to select its find, double-click it to zoom to it; double-click "
                       "elsewhere for the whole input; wheel to zoom, Shift+wheel to scroll"));
    // Only inserted rows and resets are followed; each repaints and may pick the input to show.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &CTimelineWidget::OnModelChanged);
    connect(&model, &QAbstractItemModel::modelReset, this, &CTimelineWidget::OnModelChanged);
}

// Room for the top and bottom bands plus three text lines for the marks; the minimum keeps two.
QSize CTimelineWidget::sizeHint() const { return QSize(400, BandHeight() * 2 + fontMetrics().height() * 3); }

QSize CTimelineWidget::minimumSizeHint() const { return QSize(100, BandHeight() * 2 + fontMetrics().height() * 2); }

int CTimelineWidget::BandHeight() const { return fontMetrics().height() + 4; }

// The widget minus the top band (span text and legend) and the bottom band (ticks).
QRect CTimelineWidget::MarksArea() const { return rect().adjusted(0, BandHeight(), 0, -BandHeight()); }

void CTimelineWidget::OnModelChanged()
{
    // A reset may have removed the selected row.
    if (m_selected >= m_model.rowCount()) m_selected = -1;
    // With no input shown yet, the newest row's input becomes the shown one, so the first find
    // appears without a call to ShowInput.
    if (m_input.isEmpty() && m_model.rowCount() > 0) m_input = m_model.Row(m_model.rowCount() - 1).input;
    update();
}

double CTimelineWidget::Duration() const
{
    const auto it = m_overviews.constFind(m_input);
    double seconds = 0.0;
    // An input whose length was not known beforehand spans the levels read.
    if (it != m_overviews.constEnd())
        seconds = it->seconds > 0.0 ? it->seconds : (it->ends.empty() ? 0.0 : it->ends.back());
    // Without an overview (a tone search only), as far as the last find.
    for (const ResultRow& r : m_model.Rows()) {
        if (r.input == m_input) seconds = std::max(seconds, r.EndSeconds());
    }
    return seconds;
}

void CTimelineWidget::BeginOverview(const QString& input, double seconds)
{
    // operator[] creates the entry on first use; a repeated search of the same input starts its
    // levels afresh.
    Overview& o = m_overviews[input];
    o.seconds = seconds;
    o.ends.clear();
    o.peaks.clear();
    // A different input resets the view to the whole input; the same input keeps its zoom.
    ShowInput(input);
}

void CTimelineWidget::AddLevel(const QString& input, double endSeconds, float peak)
{
    auto it = m_overviews.find(input);
    // Levels for an input whose overview was never begun are dropped.
    if (it == m_overviews.end()) return;
    // Ends are kept non-decreasing so the binary searches in LevelAt and paintEvent hold: an end
    // of 1.9 s after one of 2.0 s is stored as 2.0 s.
    it->ends.push_back(it->ends.empty() ? endSeconds : std::max(endSeconds, it->ends.back()));
    it->peaks.push_back(peak);
    if (input == m_input) update();
}

std::size_t CTimelineWidget::LevelCount(const QString& input) const
{
    const auto it = m_overviews.constFind(input);
    return it == m_overviews.constEnd() ? 0 : it->peaks.size();
}

float CTimelineWidget::LoudestLevel(const QString& input) const
{
    const auto it = m_overviews.constFind(input);
    if (it == m_overviews.constEnd() || it->peaks.empty()) return 0.0f;
    return *std::max_element(it->peaks.begin(), it->peaks.end());
}

double CTimelineWidget::LevelsEnd(const QString& input) const
{
    const auto it = m_overviews.constFind(input);
    return it == m_overviews.constEnd() || it->ends.empty() ? 0.0 : it->ends.back();
}

float CTimelineWidget::LevelAt(const QString& input, double seconds) const
{
    const auto it = m_overviews.constFind(input);
    if (it == m_overviews.constEnd()) return 0.0f;
    // lower_bound picks the first block ending at or after `seconds`, the block holding it: with
    // ends 0.5, 1.0 and 1.5, a time of 0.7 or 1.0 gives the second block, and 1.6 gives 0.
    const auto at = std::lower_bound(it->ends.begin(), it->ends.end(), seconds);
    return at == it->ends.end() ? 0.0f : it->peaks[std::size_t(at - it->ends.begin())];
}

void CTimelineWidget::ShowInput(const QString& input)
{
    if (input == m_input) return;
    m_input = input;
    m_viewStart = 0.0;
    m_viewSpan = 0.0;
    update();
}

void CTimelineWidget::SelectFind(int row)
{
    // Any row outside the model clears the selection.
    m_selected = row >= 0 && row < m_model.rowCount() ? row : -1;
    if (m_selected >= 0) {
        const ResultRow& r = m_model.Row(m_selected);
        ShowInput(r.input);
        // Bring a mark outside a zoomed view into its middle.
        if (m_viewSpan > 0.0 && (r.EndSeconds() < m_viewStart || r.StartSeconds() > m_viewStart + m_viewSpan)) {
            m_viewStart = (r.StartSeconds() + r.EndSeconds()) / 2 - m_viewSpan / 2;
            ClampView();
        }
    }
    update();
}

double CTimelineWidget::SecondsAt(int x) const
{
    const double span = m_viewSpan > 0.0 ? m_viewSpan : Duration();
    // Linear map from pixel to time, with the width held at least 1 so a zero-width widget does
    // not divide by zero: start 10 s, span 20 s and 400 px wide put x = 100 at 15 s.
    return m_viewStart + span * x / std::max(1, width());
}

int CTimelineWidget::XOf(double seconds) const
{
    const double span = m_viewSpan > 0.0 ? m_viewSpan : Duration();
    // Without a known duration every time maps to x = 0.
    if (span <= 0.0) return 0;
    return int(std::lround((seconds - m_viewStart) / span * width()));
}

void CTimelineWidget::ClampView()
{
    const double duration = Duration();
    // A span of 0, or one not narrower than the input, falls back to the whole input; otherwise
    // the start is held so the span stays inside the input: duration 20 s, span 5 s and start 18 s
    // become start 15 s.
    if (m_viewSpan <= 0.0 || m_viewSpan >= duration) {
        m_viewStart = 0.0;
        m_viewSpan = 0.0;
        return;
    }
    m_viewStart = std::clamp(m_viewStart, 0.0, duration - m_viewSpan);
}

// Zooming stops at one second, or at the whole input if that is shorter.
double CTimelineWidget::NarrowestSpan(double duration) const { return std::min(duration, kNarrowSeconds); }

void CTimelineWidget::ZoomAt(int x, double factor)
{
    const double duration = Duration();
    if (duration <= 0.0) return;
    const double anchor = SecondsAt(x);
    const double span = m_viewSpan > 0.0 ? m_viewSpan : duration;
    const double next = std::clamp(span * factor, NarrowestSpan(duration), duration);
    // The anchor's time stays under x: duration 100 s, whole view, 400 px, x = 100 and factor 0.8
    // give anchor 25 s, span 80 s and start 25 - 80 * 100 / 400 = 5 s. A zoom out to the full
    // duration lets ClampView return to the whole view.
    m_viewStart = anchor - next * x / std::max(1, width());
    m_viewSpan = next;
    ClampView();
    update();
}

void CTimelineWidget::ZoomToFind(int row)
{
    SelectFind(row);
    // A row outside the model selects nothing and leaves the view as it was.
    if (m_selected < 0) return;
    const ResultRow& r = m_model.Row(m_selected);
    const double length = std::max(0.0, r.EndSeconds() - r.StartSeconds());
    const double duration = Duration();
    // The find plus kNeighbourhood seconds, or its own length if longer, on each side: a find from
    // 10 s to 12 s gets 2 + 2 * 5 = 12 s starting at 11 - 6 = 5 s. A span reaching the whole input
    // becomes the whole view in ClampView.
    m_viewSpan = std::max(length + 2 * std::max(kNeighbourhood, length), NarrowestSpan(duration));
    m_viewStart = (r.StartSeconds() + r.EndSeconds()) / 2 - m_viewSpan / 2;
    ClampView();
    update();
}

void CTimelineWidget::ShowWholeInput()
{
    m_viewStart = 0.0;
    m_viewSpan = 0.0;
    update();
}

int CTimelineWidget::FindAt(int x) const
{
    int best = -1;
    // Starting just past kMarkHalo means only marks within that many pixels count. A pointer
    // inside a mark has distance 0, and the strict comparison keeps the earlier row when two are
    // equally near.
    int bestDistance = kMarkHalo + 1;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const ResultRow& r = m_model.Row(row);
        if (r.input != m_input) continue;
        const int left = XOf(r.StartSeconds());
        const int right = std::max(left, XOf(r.EndSeconds()));
        const int distance = x < left ? left - x : (x > right ? x - right : 0);
        if (distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    return best;
}

double TickStep(double span, int pixels, int minGap)
{
    static const double kSteps[] = {0.1, 0.2, 0.5, 1,    2,    5,    10,    15,    30,    60,   120,
                                    300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // A step of 0 means no ticks, and paintEvent then draws none.
    if (span <= 0.0 || pixels <= 0) return 0.0;
    for (double step : kSteps) {
        // The first step whose ticks land at least minGap pixels apart: 60 s over 600 px with
        // minGap 70 tries 5 s (50 px, too close) and then returns 10 s (100 px).
        if (step / span * pixels >= minGap) return step;
    }
    // Past the table's last step, a whole number of days, the fewest that still leave minGap
    // pixels between ticks.
    return kSteps[std::size(kSteps) - 1] * std::ceil(minGap * span / pixels / kSteps[std::size(kSteps) - 1]);
}

std::vector<std::pair<QString, QColor>> CTimelineWidget::Legend() const
{
    std::vector<std::pair<QString, QColor>> legend;
    for (const ResultRow& r : m_model.Rows()) {
        if (r.input != m_input) continue;
        // A sample is listed once, where it first appears in model order. Asking SampleColour here
        // also fixes a colour number for a sample not seen before.
        const bool listed =
            std::any_of(legend.begin(), legend.end(), [&](const auto& e) { return e.first == r.Sample(); });
        if (!listed) legend.emplace_back(r.Sample(), SampleColour(r.Sample()));
    }
    return legend;
}

std::vector<CTimelineWidget::LegendEntry> CTimelineWidget::LegendLayout(int* notShown) const
{
    // As many entries as fit right of the longest span text, in the order
    // the samples were first seen, the block flush with the right edge.
    const QFontMetrics fm = fontMetrics();
    // Room left for the span text at the left, measured on "00:00:00 .. 00:00:00" plus 16 pixels.
    const int leftmost = fm.horizontalAdvance(QStringLiteral("00:00:00 .. 00:00:00")) + 16;
    // The swatch square sits 3 pixels inside the text height on each side.
    const int box = fm.height() - 6;
    const int gap = 10;
    const std::vector<std::pair<QString, QColor>> legend = Legend();
    std::vector<int> widths;
    int used = 0;
    for (std::size_t i = 0; i < legend.size(); ++i) {
        const int w = box + 4 + fm.horizontalAdvance(QFileInfo(legend[i].first).fileName());
        const int more = i + 1 < legend.size() ? gap + MoreWidth(fm) : 0;  // "+N" after it, if others follow
        // Entries are taken in order, and the first one that does not fit ends the list, even if a
        // later, shorter name would fit.
        if (leftmost + used + w + more > width() - 4) break;
        widths.push_back(w);
        used += w + gap;
    }
    // The "+N" room is reserved only when some entry was left out.
    const int more = widths.size() < legend.size() ? gap + MoreWidth(fm) : 0;
    // `used` counts a gap after the last entry, hence `used - gap`; the block ends 4 pixels from
    // the right edge, or just before the "+N" text.
    int x = width() - 4 - more - (used - gap);
    std::vector<LegendEntry> laid;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The swatch is centred vertically in the top band; the name fills the rest of the entry's
        // width at the band's full height.
        laid.push_back({legend[i].first, legend[i].second, QRect(x, (BandHeight() - box) / 2, box, box),
                        QRect(x + box + 4, 0, widths[i] - box - 4, BandHeight())});
        x += widths[i] + gap;
    }
    if (notShown) *notShown = int(legend.size() - laid.size());
    return laid;
}

QColor CTimelineWidget::SampleColour(const QString& sample) const
{
    auto it = m_sampleColours.find(sample);
    // Colour numbers are handed out once, in the order samples are first asked for, and never
    // reset, so a sample keeps its colour across inputs and repaints.
    if (it == m_sampleColours.end()) it = m_sampleColours.insert(sample, int(m_sampleColours.size()));
    // Hues a golden angle apart: neighbours in the order seen differ most.
    const int hue = int(std::fmod(*it * 137.508, 360.0));
    // Numbers 0, 1, 2 and 3 give hues 0, 137, 275 and 52; saturation and value stay fixed.
    return QColor::fromHsv(hue, 200, 220);
}

void CTimelineWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect area = MarksArea();
    const int mid = area.center().y();
    const double duration = Duration();

    // Marks: a band from the find's start to its end (at least 3 pixels),
    // under the level, which shows through them.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const ResultRow& r = m_model.Row(row);
        if (r.input != m_input) continue;
        const int left = XOf(r.StartSeconds());
        // At least 3 pixels wide, so a find shorter than a pixel stays visible.
        const int right = std::max(left + 3, XOf(r.EndSeconds()));
        QColor colour = SampleColour(r.Sample());
        // The selected mark is opaque, full height and outlined; the others are translucent, two
        // thirds tall and centred.
        colour.setAlpha(row == m_selected ? 255 : 170);
        const QRect mark = row == m_selected
                               ? QRect(left, area.top(), right - left, area.height())
                               : QRect(left, area.top() + area.height() / 6, right - left, area.height() * 2 / 3);
        p.fillRect(mark, colour);
        if (row == m_selected) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRect(mark.adjusted(1, 1, -1, -1));
        }
    }

    // Level: each block's peak as a bar about the middle line, at the
    // times the blocks cover (the widest peak under each pixel).
    const auto it = m_overviews.constFind(m_input);
    if (it != m_overviews.constEnd() && !it->ends.empty()) {
        p.setPen(TraceColour(palette()));
        const std::vector<double>& ends = it->ends;
        for (int x = 0; x < area.width(); ++x) {
            const double from = SecondsAt(x);
            const double to = SecondsAt(x + 1);
            // The first block that ends after `from`, then every block that
            // begins before `to` (at least that first one).
            auto i = std::size_t(std::upper_bound(ends.begin(), ends.end(), from) - ends.begin());
            float peak = 0.0f;
            // With ends 1, 2 and 3 s and a column from 1.5 to 2.5 s, upper_bound gives the block
            // ending at 2 s. The next block starts at 2 s, before 2.5 s, so it joins, and the
            // column shows the larger of the two peaks.
            for (bool first = true; i < ends.size() && (first || ends[i - 1] < to); ++i, first = false)
                peak = std::max(peak, it->peaks[i]);
            // A peak of 1 reaches half the band less 2 pixels; a height of 0 draws nothing.
            const int h = int(peak * (area.height() / 2 - 2));
            if (h > 0) p.drawLine(x, mid - h, x, mid + h);
        }
    }
    p.setPen(palette().color(QPalette::Dark));
    // The middle line is drawn after the trace, over it.
    p.drawLine(0, mid, area.width(), mid);

    // Time ticks along the bottom, labelled where there is room.
    const double span = m_viewSpan > 0.0 ? m_viewSpan : duration;
    // Ticks are spaced for a label of "00:00:00" plus 8 pixels.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 8;
    const double step = TickStep(span, area.width(), labelWidth);
    if (step > 0.0) {
        p.setPen(TraceColour(palette()));
        // Ticks start at the first multiple of the step at or after the view's start, so they sit
        // on round times while scrolling.
        for (double t = std::ceil(m_viewStart / step) * step; t <= m_viewStart + span; t += step) {
            const int x = XOf(t);
            p.drawLine(x, area.bottom() + 1, x, area.bottom() + 5);
            // Labels show tenths when the step is under a second, whole seconds for a view under a
            // minute, and the table's time format otherwise.
            const QString label = step < 1.0 ? QStringLiteral("%1").arg(t, 0, 'f', 1)
                                  : span < 60.0
                                      ? QStringLiteral("%1 s").arg(t, 0, 'f', 0)
                                      : QString::fromStdString(FormatResultTime(std::uint32_t(std::lround(t))));
            p.drawText(QRect(x + 2, area.bottom() + 2, labelWidth, BandHeight() - 2), Qt::AlignLeft | Qt::AlignBottom,
                       label);
        }
    }

    // The legend: one colour per sample, in the top band at the right.
    int notShown = 0;
    for (const LegendEntry& e : LegendLayout(&notShown)) {
        p.fillRect(e.swatch, e.colour);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(e.name, Qt::AlignLeft | Qt::AlignVCenter, QFileInfo(e.sample).fileName());
    }
    if (notShown > 0) {
        p.setPen(palette().color(QPalette::Text));
        // The "+N" count sits at the right edge, in the space LegendLayout kept for it.
        p.drawText(QRect(rect().right() - 4 - MoreWidth(fontMetrics()), 0, MoreWidth(fontMetrics()), BandHeight()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+%1").arg(notShown));
    }

    // The view's span in words, at the left.
    p.setPen(palette().color(QPalette::Text));
    // Seconds read well up to an hour; past it, as the table's time column.
    const auto when = [duration](double seconds) {
        return duration < 3600.0 ? QStringLiteral("%1 s").arg(seconds, 0, 'f', 1)
                                 : QString::fromStdString(FormatResultTime(std::uint32_t(seconds)));
    };
    // The format follows the input's duration rather than the view, so it does not change while
    // zooming.
    const QString text =
        duration > 0.0 ? QStringLiteral("%1 .. %2")
                             .arg(when(m_viewStart), when(m_viewStart + (m_viewSpan > 0.0 ? m_viewSpan : duration)))
                       : QStringLiteral("timeline: the searched input appears here");
    p.drawText(QRect(4, 0, width() - 8, BandHeight()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Lines between the marks band and the two text bands.
    p.drawLine(area.left(), area.top(), area.right(), area.top());
    p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
}

void CTimelineWidget::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; other buttons go to QWidget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int row = FindAt(int(event->position().x()));
    // A click away from every mark keeps the current selection.
    if (row >= 0) {
        SelectFind(row);
        emit findClicked(row);
    }
    event->accept();
}

void CTimelineWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int row = FindAt(int(event->position().x()));
    if (row >= 0) {
        // ZoomToFind also selects the row, and findClicked tells listeners as a single click does.
        ZoomToFind(row);
        emit findClicked(row);
    } else {
        ShowWholeInput();
    }
    event->accept();
}

void CTimelineWidget::wheelEvent(QWheelEvent* event)
{
    // Angle deltas come in eighths of a degree, 120 per notch; smaller deltas divide to 0, and the
    // ignored event passes on to the parent.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        if (m_viewSpan > 0.0) {
            // A notch moves the view by a tenth of its span, wheel forward moving earlier; the
            // whole view has nothing to scroll.
            m_viewStart -= steps * m_viewSpan / 10;
            ClampView();
            update();
        }
    } else {
        // Each forward notch zooms in to 0.8 of the span, and each backward notch zooms out by
        // 1.25.
        ZoomAt(int(event->position().x()), std::pow(0.8, steps));
    }
    event->accept();
}
