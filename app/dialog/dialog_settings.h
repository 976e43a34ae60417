#pragma once
// What the dialog remembers between runs, and how it is kept in QSettings:
// the last folders of the file choosers, the sample list, the input path,
// each sample's own threshold, the threshold (in the slider's twentieths), the matcher, the channel
// listened to and the window geometry. Reading tolerates missing or odd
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
    int thresholdSteps = 14;  // 0.70
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    ChannelChoice channel;  // kept as harkling-cli --channel writes it: "0", "1", "mix"
    QByteArray geometry;    // QWidget::saveGeometry
};

DialogSettings ReadDialogSettings(QSettings& store);
// `settings` with the files the program was started with (`harkling FILE...`,
// a file manager's Open With): the first is the input, the others are added
// to the samples.
DialogSettings WithOpenedFiles(DialogSettings settings, const QStringList& files);
void WriteDialogSettings(QSettings& store, const DialogSettings& settings);
