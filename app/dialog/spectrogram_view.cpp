/*
 * Shows a find as two prepared spectrogram images. ShowFind reads the input around the find,
 * kMargin either side, and for sound finds the whole sample, both through the channel the search
 * heard. It computes their spectrograms and renders each to a QImage once, while paintEvent only
 * scales those images side by side and draws the find's bounds and the playhead over the input.
 * StartPlayhead runs a 40 ms timer that moves the playhead by elapsed wall time until the given
 * callback reports playing has stopped. m_topHz is shared by both renders so the two images cover
 * one frequency range.
 */
#include "spectrogram_view.h"

#include "pcm_clip.h"
#include "result_line.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFloorDb = -100.0f;  // black
constexpr float kTopDb = -20.0f;     // white

// Dark blue through red and yellow to white: loud stands out on any theme.
QRgb Heat(float db)
{
    // Maps kFloorDb..kTopDb onto t in 0..1. Red rises over the lower half and green between t 0.35
    // and 0.85. Blue is 0.2..0.6 below t 0.4, zero in the middle, and climbs back above 0.8 to
    // reach white. At -60 dB, t is 0.5, giving rgb(255, 76, 0).
    const double t = std::clamp((db - kFloorDb) / (kTopDb - kFloorDb), 0.0f, 1.0f);
    const int r = int(255 * std::clamp(t * 2.0, 0.0, 1.0));
    const int g = int(255 * std::clamp(t * 2.0 - 0.7, 0.0, 1.0));
    const int b = int(255 * std::clamp(t < 0.4 ? 0.2 + t : (t > 0.8 ? (t - 0.8) * 5.0 : 0.0), 0.0, 1.0));
    return qRgb(r, g, b);
}

}  // namespace

CSpectrogramView::CSpectrogramView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tick.setInterval(40);
    connect(&m_tick, &QTimer::timeout, this, &CSpectrogramView::OnTick);
    m_message = QStringLiteral("spectrogram: select a find");
}

QSize CSpectrogramView::sizeHint() const { return QSize(400, fontMetrics().height() * 8); }

QSize CSpectrogramView::minimumSizeHint() const { return QSize(100, fontMetrics().height() * 4); }

QImage CSpectrogramView::Render(const Spectrogram& s) const
{
    // One image row per bin up to m_topHz: a 44100 Hz clip with window 512 has 86.13 Hz bins, so
    // 22050 Hz gives 256 rows. The min with bins - 1 keeps every row inside the grid.
    const int rows = s.hzPerBin > 0.0 ? std::max(1, int(m_topHz / s.hzPerBin)) : 0;
    if (s.frames == 0 || rows == 0) return QImage();
    QImage image(s.frames, rows, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        const int bin = std::min(s.bins - 1, rows - 1 - row);  // low frequencies at the bottom
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int frame = 0; frame < s.frames; ++frame) line[frame] = Heat(s.At(frame, bin));
    }
    return image;
}

void CSpectrogramView::ShowFind(const ResultRow* find)
{
    // Everything is cleared first, so a null find or a failed read shows no part of the previous
    // find and stops a running playhead.
    m_input = Spectrogram();
    m_sample = Spectrogram();
    m_inputImage = QImage();
    m_sampleImage = QImage();
    m_playhead = -1.0;
    m_tick.stop();
    m_message.clear();
    if (!find) {
        m_message = QStringLiteral("spectrogram: select a find");
        update();
        return;
    }
    std::string reason;
    PcmClip clip;
    // As the search heard it: the chosen channel, or the mix.
    const ChannelChoice& channel = find->heard;
    // The read starts at most kMargin before the find but never before 0 s.
    if (!ReadPcmClip(find->input.toStdString(), channel, std::max(0.0, find->StartSeconds() - kMargin),
                     find->EndSeconds() + kMargin, clip, reason)) {
        m_message = QStringLiteral("spectrogram: %1").arg(QString::fromStdString(reason));
        update();
        return;
    }
    m_input = ComputeSpectrogram(clip);
    // Starts at the input's half-rate; a readable sample can lower it to its own, so both images
    // span the same hertz.
    m_topHz = clip.sampleRate / 2.0;
    m_findStart = find->StartSeconds();
    m_findEnd = find->EndSeconds();
    m_inputLabel = QStringLiteral("input at %1").arg(QString::fromStdString(FormatResultTime(find->Seconds())));
    m_sampleLabel.clear();
    if (find->kind == ResultKind::Sound && !find->SamplePath().isEmpty()) {
        PcmClip sample;
        // An end of 1e9 s asks for the whole sample. If the read fails, the input picture still
        // shows and the reason goes into the sample label.
        if (ReadPcmClip(find->SamplePath().toStdString(), channel, 0.0, 1e9, sample, reason)) {
            m_sample = ComputeSpectrogram(sample);
            m_topHz = std::min(m_topHz, sample.sampleRate / 2.0);
            m_sampleLabel = QStringLiteral("sample %1").arg(QFileInfo(find->SamplePath()).fileName());
        } else {
            m_sampleLabel = QStringLiteral("sample: %1").arg(QString::fromStdString(reason));
        }
    }
    // Rendering waits until m_topHz is final; an input rendered earlier could have more rows than
    // the sample and a different scale.
    m_inputImage = Render(m_input);
    m_sampleImage = Render(m_sample);
    update();
}

void CSpectrogramView::StartPlayhead(double fromSeconds, std::function<bool()> playing)
{
    m_playFrom = fromSeconds;
    m_playing = std::move(playing);
    m_playhead = fromSeconds;
    m_playClock.start();
    m_tick.start();
    update();
}

void CSpectrogramView::OnTick()
{
    // With no callback, or once it returns false, the timer stops and a negative playhead hides
    // the line.
    if (!m_playing || !m_playing()) {
        m_tick.stop();
        m_playhead = -1.0;
    } else {
        // The position comes from wall time since StartPlayhead, not from the player itself.
        m_playhead = m_playFrom + m_playClock.elapsed() / 1000.0;
    }
    update();
}

void CSpectrogramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = rect();
    p.fillRect(area, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    if (m_inputImage.isNull()) {
        p.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, m_message);
        return;
    }
    // Input and sample side by side, each as wide as its seconds (the
    // sample at least a fifth of the width), one height: one Hz scale.
    const int text = fontMetrics().height();
    const QRect plot = area.adjusted(2, text + 2, -2, -2);
    const double inputSeconds = m_input.frames * m_input.secondsPerFrame;
    const double sampleSeconds = m_sample.frames * m_sample.secondsPerFrame;
    const int gap = m_sampleImage.isNull() ? 0 : 8;
    // The sample's width follows its share of the seconds, then is clamped to a fifth..half of the
    // plot. On a 500 px plot with 2 s of input and 0.5 s of sample it gets 100 px, and the input
    // gets 500 - 100 - 8 = 392.
    int sampleWidth = m_sampleImage.isNull() ? 0 : int(plot.width() * sampleSeconds / (inputSeconds + sampleSeconds));
    if (!m_sampleImage.isNull()) sampleWidth = std::clamp(sampleWidth, plot.width() / 5, plot.width() / 2);
    const QRect inputRect(plot.left(), plot.top(), plot.width() - sampleWidth - gap, plot.height());
    const QRect sampleRect(inputRect.right() + 1 + gap, plot.top(), sampleWidth, plot.height());
    p.drawImage(inputRect, m_inputImage);
    if (!m_sampleImage.isNull()) p.drawImage(sampleRect, m_sampleImage);
    p.drawText(QRect(inputRect.left(), area.top(), inputRect.width(), text), Qt::AlignLeft,
               QStringLiteral("%1 (0 .. %2 kHz)").arg(m_inputLabel).arg(m_topHz / 1000.0, 0, 'f', 1));
    if (!m_sampleLabel.isEmpty())
        p.drawText(QRect(sampleRect.left(), area.top(), area.right() - sampleRect.left(), text), Qt::AlignLeft,
                   m_sampleLabel);

    // The find between two lines, and the playhead, on the input.
    const auto xOf = [&](double seconds) {
        // Maps recording seconds onto the input image, taking the spectrogram's startSeconds as
        // the left edge and its frames' span as the full width; the 1e-9 guards an input with no
        // span.
        return inputRect.left() +
               int((seconds - m_input.startSeconds) / std::max(1e-9, inputSeconds) * inputRect.width());
    };
    p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
    p.drawLine(xOf(m_findStart), inputRect.top(), xOf(m_findStart), inputRect.bottom());
    p.drawLine(xOf(m_findEnd), inputRect.top(), xOf(m_findEnd), inputRect.bottom());
    if (m_playhead >= 0.0) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(xOf(m_playhead), inputRect.top(), xOf(m_playhead), inputRect.bottom());
    }
}
