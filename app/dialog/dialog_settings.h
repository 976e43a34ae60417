#pragma once
// What the dialog remembers between runs, and how it is kept in QSettings:
// the last folders of the file choosers, the sample list, the input path,
// the recent inputs, each sample's own threshold, the threshold (in the
// slider's twentieths), the matcher, whether overlapping finds are kept,
// the channel listened to, the tone codes, the window geometry and the
// splitters' sizes. Reading tolerates missing or odd
// values (defaults, a threshold held to 1..20, an unknown matcher or
// channel text gives the envelope matcher and channel 0); nothing here
// touches a widget.
//
//   QSettings store(QStringLiteral("Harkling"), QStringLiteral("Harkling"));
//   DialogSettings s = ReadDialogSettings(store);
//   ...
//   WriteDialogSettings(store, s);

#include "channel_choice.h"
#include "sound_search.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

struct DialogSettings {
    QString inputFolder;
    QString sampleFolder;
    QString exportFolder;
    QStringList samples;
    QStringList sampleThresholds;  // beside samples: "0.55", or "" for the slider's
    QString input;
    QStringList recentInputs;  // newest first
    int thresholdSteps = 14;   // 0.70
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    bool keepOverlaps = false;
    ChannelChoice channel;  // kept as harkling-cli --channel writes it: "0", "1", "mix"
    QString toneCodes;      // as typed ("5695 *12#"); "" for the default code
    QByteArray geometry;    // QWidget::saveGeometry
    QByteArray splitter;    // QSplitter::saveState
};

DialogSettings ReadDialogSettings(QSettings& store);
// `settings` with the files the program was started with (`harkling FILE...`,
// a file manager's Open With): the first is the input, the others are added
// to the samples.
DialogSettings WithOpenedFiles(DialogSettings settings, const QStringList& files);
void WriteDialogSettings(QSettings& store, const DialogSettings& settings);
