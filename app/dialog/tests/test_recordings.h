#pragma once
// Small real WAV files for the dialog tests, written into a folder:
// a 2.4 s sound with its own rhythm in both analysis bands, a 20 s input
// of quiet noise holding that sound twice and the code "5695" dialled once,
// the same input behind 5 MB of other chunks, a stereo input whose second
// channel is that input and whose first holds the noise alone, the sound as
// a stereo sample (both channels alike), and a 0.5 s sample that any search
// refuses (shorter than one second).

#include <QString>

#include <cstdint>

struct TestRecordings {
    QString input;
    QString paddedInput;  // input's samples after a LIST and a JUNK chunk of 5 MB in all
    QString stereoInput;  // channel 0: the noise only; channel 1: `input`
    QString sample;
    QString stereoSample;
    QString shortSample;
    // Where the sound ends in the input, in whole seconds.
    std::uint32_t soundEnds[2] = {0, 0};
    // Where the dialled code's last key ends, in seconds.
    double codeEnds = 0.0;
};

// False if a file could not be written.
bool WriteTestRecordings(const QString& folder, TestRecordings& out);
