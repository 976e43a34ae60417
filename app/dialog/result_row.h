#pragma once
// One find as the dialog keeps it: the core's own row, as the search's row
// makers gave it (and as Export writes it), plus what only the dialog knows
// of it: the input as shown, the run that found it, the channel choice heard
// and the user's verdict. Times are seconds of the input.

#include "channel_choice.h"
#include "result_rows.h"

#include <QString>

#include <cstdint>

enum class ResultKind { Sound, Tone };

// What the user made of a find on review.
enum class Verdict { Unreviewed, Accepted, Rejected };

struct ResultRow {
    ResultKind kind = ResultKind::Sound;
    SoundRow sound;  // sound finds: the core's row
    ToneRow tone;    // tone finds (codes): the core's row
    QString input;   // the input searched, as shown
    ChannelChoice heard;   // the run's choice (an index or the mix): what Listen and the spectrogram read
    QString matcher;       // "envelope", "spectral" or "tones": scores differ in meaning
    std::uint64_t run = 0;  // the dialog's run that found it
    Verdict verdict = Verdict::Unreviewed;
    bool exported = false;

    bool IsSound() const { return kind == ResultKind::Sound; }
    // The line's time, whole seconds (a tone code: its end).
    std::uint32_t Seconds() const
    {
        return IsSound() ? sound.seconds : tone.rate ? std::uint32_t(tone.endSample / tone.rate) : 0;
    }
    double StartSeconds() const { return IsSound() ? sound.startSeconds : tone.startSeconds; }
    double EndSeconds() const { return IsSound() ? sound.endSeconds : tone.endSeconds; }
    std::uint64_t EndSample() const { return IsSound() ? sound.endSample : tone.endSample; }
    std::uint32_t Rate() const { return IsSound() ? sound.rate : tone.rate; }
    // The input's channel heard, 1-based (raven's Channel; 1 for a mix).
    int Channel() const { return IsSound() ? sound.channel : tone.channel; }
    float Score() const { return IsSound() ? sound.score : 0.0f; }
    // Pattern (learning order) or code index.
    int Index() const { return IsSound() ? sound.index : tone.index; }
    QString Code() const { return IsSound() ? QString() : QString::fromStdString(tone.code); }
    // The sample file (sound finds), for listening.
    QString SamplePath() const { return IsSound() ? QString::fromStdString(sound.sample) : QString(); }
    // What the line names: the sample path ("pattern 2" when a pattern has
    // none), or "tone code 5695".
    QString Sample() const
    {
        if (!IsSound()) return QStringLiteral("tone code ") + Code();
        return sound.sample.empty() ? QStringLiteral("pattern %1").arg(sound.index) : SamplePath();
    }
};
