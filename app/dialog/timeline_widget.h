#pragma once
// CTimelineWidget: a strip across the window showing one whole input: an
// overview of its level (one peak per block the search read, fed during
// the search, no second pass over the file) and a mark for every find of
// that input in the result model, coloured per sample. The selected find's
// mark is drawn raised and outlined.
//
// Clicking a mark emits findClicked with its model row; SelectFind shows a
// row's mark (switching to its input, scrolling a zoomed view to it).
// Double-clicking a mark zooms to its find's neighbourhood, double-clicking
// elsewhere shows the whole input again. The wheel zooms around the pointer
// (down to a second in view); shift+wheel scrolls. The widget reads the model and never asks a search anything.
//
// Three bands, so nothing covers a mark: along the top the view's span and
// the colour legend, in the middle the level and the marks, along the
// bottom the time ticks.

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class CResultModel;
class QPalette;

// The level trace's colour on `palette`'s background (light or dark).
QColor TraceColour(const QPalette& palette);

// Seconds between time ticks when `span` seconds fill `pixels`: the
// smallest of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6,
// 12, 24 h (or tenths of a second below) that leaves `minGap` pixels
// between ticks.
double TickStep(double span, int pixels, int minGap);

class CTimelineWidget : public QWidget {
    Q_OBJECT
public:
    explicit CTimelineWidget(const CResultModel& model, QWidget* parent = nullptr);

    // A search of `input` begins: `seconds` long (0: not known). Forgets
    // that input's old levels and shows it.
    void BeginOverview(const QString& input, double seconds);
    // The peak (0..1) of the next block of `input`, which ends `endSeconds`
    // into it (the input's own time, whatever rate the search reads at).
    void AddLevel(const QString& input, double endSeconds, float peak);

    // Levels of `input` so far, their largest, and where the last one ends.
    std::size_t LevelCount(const QString& input) const;
    float LoudestLevel(const QString& input) const;
    double LevelsEnd(const QString& input) const;
    // The peak of the block of `input` that holds `seconds` (0: none read).
    float LevelAt(const QString& input, double seconds) const;

    // The input shown; its finds are the marks.
    void ShowInput(const QString& input);
    QString Input() const { return m_input; }
    // Marks model row `row` as selected (-1: none), showing its input.
    void SelectFind(int row);
    int SelectedFind() const { return m_selected; }

    // View: seconds from..to shown (the whole input unless zoomed).
    double ViewStart() const { return m_viewStart; }
    double ViewSpan() const { return m_viewSpan; }
    double Duration() const;
    // Zooms by `factor` (< 1 zooms in) keeping the time under x fixed.
    void ZoomAt(int x, double factor);
    // Selects model row `row` and shows its neighbourhood: the find in the
    // middle with kNeighbourhood seconds (or its own length, if longer)
    // either side.
    void ZoomToFind(int row);
    void ShowWholeInput();
    static constexpr double kNeighbourhood = 5.0;

    // The band of the level trace and the marks.
    QRect MarksArea() const;
    struct LegendEntry {
        QString sample;
        QColor colour;
        QRect swatch;
        QRect name;
    };
    // The legend as drawn: the entries that fit the top band, and how many
    // did not (said as "+N" after the last).
    std::vector<LegendEntry> LegendLayout(int* notShown = nullptr) const;

    // The samples with finds in the input shown and their mark colours, in
    // the order first seen: the legend along the top edge.
    std::vector<std::pair<QString, QColor>> Legend() const;

    // The model row of the mark under x (within a few pixels), or -1.
    int FindAt(int x) const;
    // x of a time in the current view.
    int XOf(double seconds) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void findClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Overview {
        double seconds = 0.0;
        std::vector<double> ends;  // each block's end, ascending
        std::vector<float> peaks;
    };
    double SecondsAt(int x) const;
    int BandHeight() const;  // of the legend's and the ticks' bands
    double NarrowestSpan(double duration) const;
    void ClampView();
    QColor SampleColour(const QString& sample) const;
    void OnModelChanged();

    const CResultModel& m_model;
    QHash<QString, Overview> m_overviews;
    mutable QHash<QString, int> m_sampleColours;  // sample -> colour number, in order seen
    QString m_input;
    int m_selected = -1;
    double m_viewStart = 0.0;
    double m_viewSpan = 0.0;  // 0: the whole input
};
