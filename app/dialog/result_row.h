#pragma once
// One find as the dialog keeps it: which search found what, where, in which
// input. Times are seconds of the input; `seconds` is the whole-second time
// the result line shows.

#include "channel_choice.h"

#include <QString>

#include <cstdint>

enum class ResultKind { Sound, Tone };

// What the user made of a find on review.
enum class Verdict { Unreviewed, Accepted, Rejected };

struct ResultRow {
    ResultKind kind = ResultKind::Sound;
    std::uint32_t seconds = 0;  // the line's time
    double startSeconds = 0.0;  // start of the find (a tone code: its end)
    double endSeconds = 0.0;
    std::uint64_t endSample = 0;  // input frames fed when it was found
    std::uint32_t rate = 0;       // the input's own frames per second
    int channel = 1;              // the input's channel heard, 1-based (raven's Channel; 1 for a mix)
    ChannelChoice heard;          // the run's choice (an index or the mix): what Listen and the spectrogram read
    float score = 0.0f;           // sound finds only
    int index = -1;               // pattern (learning order) or code index
    QString code;                 // tone finds: the code ("5695")
    QString sample;               // sample path, or "tone code 5695"
    QString samplePath;           // the sample file (sound finds), for listening
    QString input;                // the input searched
    QString matcher;              // "envelope", "spectral" or "tones": scores differ in meaning
    std::uint64_t run = 0;        // the dialog's run that found it
    Verdict verdict = Verdict::Unreviewed;
    bool exported = false;
};
