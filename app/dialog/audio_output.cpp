/*
 * Plays a 16-bit PCM clip on the default output device through a QAudioSink that reads from an
 * owned QBuffer. Play first stops any earlier playback, then builds a new sink for the clip's rate
 * and channels. When the sink goes idle while m_playing is still set, the clip has played to its
 * end and onFinished is called.
 */
#include "audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

CQtAudioOutput::CQtAudioOutput() : m_buffer(new QBuffer) {}

CQtAudioOutput::~CQtAudioOutput()
{
    Stop();
    delete m_sink;
    delete m_buffer;
}

QString CQtAudioOutput::Unavailable() const
{
    return QMediaDevices::defaultAudioOutput().isNull() ? QStringLiteral("no audio output device") : QString();
}

bool CQtAudioOutput::Play(const PcmClip& clip)
{
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || clip.bytes.empty()) return false;
    QAudioFormat format;
    format.setSampleRate(int(clip.sampleRate));
    format.setChannelCount(clip.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return false;
    delete m_sink;
    m_sink = new QAudioSink(device, format);
    QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this](QAudio::State state) {
        // Stop clears m_playing before stopping the sink, so a stop asked for by the caller never
        // triggers onFinished.
        if (state == QAudio::IdleState && m_playing) {  // played to the end
            m_playing = false;
            m_sink->stop();
            if (onFinished) onFinished();
        }
    });
    m_buffer->setData(reinterpret_cast<const char*>(clip.bytes.data()), qsizetype(clip.bytes.size()));
    m_buffer->open(QIODevice::ReadOnly);
    m_playing = true;
    m_sink->start(m_buffer);
    // If the sink reports an error as soon as it starts, m_playing is cleared so that IsPlaying
    // stays false.
    if (m_sink->error() != QAudio::NoError) {
        m_playing = false;
        return false;
    }
    return true;
}

void CQtAudioOutput::Stop()
{
    m_playing = false;
    if (m_sink) m_sink->stop();
    m_buffer->close();
}

bool CQtAudioOutput::IsPlaying() const { return m_playing; }
