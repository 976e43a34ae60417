#pragma once
// CSpectrogramView: the selected find by eye. Left, the input from half a
// second before the find to half a second after it, the find between two
// lines; right, the whole sample that matched. Both on one frequency
// scale (0 Hz at the bottom up to the lower of the two half-rates) and one
// colour scale, so a glance tells whether it is the sound. While the find
// plays, a line follows the sound.
//
// The spectrograms come from ComputeSpectrogram (spectrogram.h); the view
// reads the clips itself when a find is shown (a few seconds of sound).

#include "result_row.h"
#include "spectrogram.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class CSpectrogramView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMargin = 0.5;  // seconds of input either side

    explicit CSpectrogramView(QWidget* parent = nullptr);

    // Shows `find` (nothing: a null pointer). Tone finds show the input only.
    void ShowFind(const ResultRow* find);
    // The playhead runs from `fromSeconds` of the input while `playing` says so.
    void StartPlayhead(double fromSeconds, std::function<bool()> playing);
    double Playhead() const { return m_playhead; }  // < 0: none

    const Spectrogram& InputSpectrogram() const { return m_input; }
    const Spectrogram& SampleSpectrogram() const { return m_sample; }
    double TopHz() const { return m_topHz; }
    QString Message() const { return m_message; }  // why nothing shows, or ""

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Render(const Spectrogram& s) const;
    void OnTick();

    Spectrogram m_input;
    Spectrogram m_sample;
    QImage m_inputImage;
    QImage m_sampleImage;
    double m_topHz = 0.0;
    double m_findStart = 0.0;
    double m_findEnd = 0.0;
    QString m_inputLabel;
    QString m_sampleLabel;
    QString m_message;
    double m_playhead = -1.0;
    double m_playFrom = 0.0;
    QElapsedTimer m_playClock;
    QTimer m_tick;
    std::function<bool()> m_playing;
};
