#pragma once
// Name filters for choosing recordings (the input, samples): first every
// format the decoder reads together, then one entry per format with its
// file name extensions, then all files. Built from ReadableFormats(), so
// the list follows what the installed libsndfile reads.
//
//   dialog.setNameFilters(RecordingNameFilters());
//   // "Recordings (*.wav *.wave *.aiff ... *.mp3)", "WAV (Microsoft) (*.wav *.wave)", ..., "All files (*)"

#include <QStringList>

QStringList RecordingNameFilters();
