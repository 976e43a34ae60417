#pragma once
// CFindPlayer: listening to finds. A find plays from its start less 0.5 s
// to its end plus 0.5 s of its input; its sample plays whole, for
// comparison. Both are heard as the find's search heard them (its channel
// or the mix, ResultRow::heard), at the recording's own rate, whatever its
// format. Each call returns the line for the status bar: what plays,
// or why nothing does (no audio device, a file that cannot be read).
// Tone finds have no sample: their sample request plays the find.

#include "audio_output.h"
#include "channel_choice.h"
#include "result_row.h"

#include <QString>

#include <memory>

class CFindPlayer {
public:
    static constexpr double kMargin = 0.5;  // seconds around a find

    explicit CFindPlayer(std::unique_ptr<IAudioOutput> output);

    QString PlayFind(const ResultRow& row);
    QString PlaySample(const ResultRow& row);
    void Stop();
    bool IsPlaying() const;

    IAudioOutput& Output() { return *m_output; }

private:
    QString PlayClip(const QString& path, const ChannelChoice& channel, double from, double to, const QString& what);

    std::unique_ptr<IAudioOutput> m_output;
};
