/*
 * Turns a result row into a clip to hear. PlayFind and PlaySample pick the file, channel and span,
 * and PlayClip checks the output, reads the PCM and starts it, returning a status line in every
 * case.
 */
#include "find_player.h"

#include "result_line.h"

#include <QFileInfo>

#include <limits>
#include <string>

CFindPlayer::CFindPlayer(std::unique_ptr<IAudioOutput> output) : m_output(std::move(output)) {}

QString CFindPlayer::PlayClip(const QString& path, const ChannelChoice& channel, double from, double to,
                              const QString& what)
{
    // Checked before any file is read, so a missing device is the only reason reported.
    const QString unavailable = m_output->Unavailable();
    if (!unavailable.isEmpty())
        return QStringLiteral("Cannot listen: %1; everything else works as before.").arg(unavailable);
    PcmClip clip;
    std::string reason;
    if (!ReadPcmClip(path.toStdString(), channel, from, to, clip, reason))
        return QStringLiteral("Cannot listen to %1: %2")
            .arg(QFileInfo(path).fileName(), QString::fromStdString(reason));
    if (!m_output->Play(clip)) return QStringLiteral("Cannot listen: the audio output refused the sound.");
    return QStringLiteral("Playing %1 (Space stops).").arg(what);
}

QString CFindPlayer::PlayFind(const ResultRow& row)
{
    // Near the input's start this falls below zero; the status text shows it held at 0, while
    // ReadPcmClip receives it as computed.
    const double from = row.StartSeconds() - kMargin;
    const double to = row.EndSeconds() + kMargin;
    return PlayClip(row.input, row.heard, from, to,
                    QStringLiteral("the find at %1, %2 s to %3 s of %4")
                        .arg(QString::fromStdString(FormatResultTime(row.Seconds())))
                        .arg(std::max(0.0, from), 0, 'f', 1)
                        .arg(to, 0, 'f', 1)
                        .arg(QFileInfo(row.input).fileName()));
}

QString CFindPlayer::PlaySample(const ResultRow& row)
{
    // Rows without a sample path, such as tone finds, play the find; otherwise the sample is read
    // from 0 to the largest double, so it plays whole.
    if (row.SamplePath().isEmpty()) return PlayFind(row);
    // The sample as the search learnt it: on the same channel choice.
    return PlayClip(row.SamplePath(), row.heard, 0.0, std::numeric_limits<double>::max(),
                    QStringLiteral("the sample %1").arg(QFileInfo(row.SamplePath()).fileName()));
}

void CFindPlayer::Stop() { m_output->Stop(); }

bool CFindPlayer::IsPlaying() const { return m_output->IsPlaying(); }
