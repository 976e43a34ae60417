/*
 * Reads and writes DialogSettings as QSettings keys grouped under folders/, search/, tones/ and
 * window/. Reading starts from the struct's defaults and overwrites a field only with what the
 * store holds, so the threshold, matcher and channel keep their defaults when the stored text does
 * not convert. Writing sets every key and then syncs the store.
 */
#include "dialog_settings.h"

#include <QSettings>

#include <algorithm>

namespace {

// Key names in the store; renaming one leaves the value kept under the old name unread.
const char* const kInputFolder = "folders/input";
const char* const kSampleFolder = "folders/samples";
const char* const kExportFolder = "folders/export";
const char* const kSamples = "search/samples";
const char* const kSampleThresholds = "search/sampleThresholds";
const char* const kInput = "search/input";
const char* const kThreshold = "search/thresholdSteps";
const char* const kGeometry = "window/geometry";
const char* const kMatcher = "search/matcher";
const char* const kChannel = "search/channel";
const char* const kRecentInputs = "search/recentInputs";
const char* const kKeepOverlaps = "search/keepOverlaps";
const char* const kToneCodes = "tones/codes";
const char* const kSplitter = "window/splitter";

}  // namespace

DialogSettings ReadDialogSettings(QSettings& store)
{
    DialogSettings s;
    s.inputFolder = store.value(kInputFolder).toString();
    s.sampleFolder = store.value(kSampleFolder).toString();
    s.exportFolder = store.value(kExportFolder).toString();
    s.samples = store.value(kSamples).toStringList();
    s.sampleThresholds = store.value(kSampleThresholds).toStringList();
    s.input = store.value(kInput).toString();
    bool ok = false;
    // The current default is the fallback, so a missing key still converts with ok set; a stored
    // non-number leaves ok false and the default 14. A stored 35 is held to 20, a stored 0 to 1.
    const int steps = store.value(kThreshold, s.thresholdSteps).toInt(&ok);
    if (ok) s.thresholdSteps = std::clamp(steps, 1, 20);
    s.recentInputs = store.value(kRecentInputs).toStringList();
    s.keepOverlaps = store.value(kKeepOverlaps, false).toBool();
    s.toneCodes = store.value(kToneCodes).toString();
    s.geometry = store.value(kGeometry).toByteArray();
    s.splitter = store.value(kSplitter).toByteArray();
    // A stored name MatcherKindNamed does not know, or no name at all, yields nothing and leaves
    // the envelope matcher.
    if (const auto kind = MatcherKindNamed(store.value(kMatcher).toString().toStdString())) s.matcher = *kind;
    ChannelChoice channel;
    // Parsed into a local, so a failed parse leaves s.channel as the struct made it.
    if (ParseChannelChoice(store.value(kChannel).toString().toStdString(), channel)) s.channel = channel;
    return s;
}

void WriteDialogSettings(QSettings& store, const DialogSettings& s)
{
    store.setValue(kInputFolder, s.inputFolder);
    store.setValue(kSampleFolder, s.sampleFolder);
    store.setValue(kExportFolder, s.exportFolder);
    store.setValue(kSamples, s.samples);
    store.setValue(kSampleThresholds, s.sampleThresholds);
    store.setValue(kInput, s.input);
    store.setValue(kThreshold, s.thresholdSteps);
    store.setValue(kRecentInputs, s.recentInputs);
    store.setValue(kKeepOverlaps, s.keepOverlaps);
    store.setValue(kToneCodes, s.toneCodes);
    store.setValue(kGeometry, s.geometry);
    store.setValue(kSplitter, s.splitter);
    // Kept as the name that MatcherKindNamed reads back, not as the enum's number.
    store.setValue(kMatcher, QLatin1String(MatcherName(s.matcher)));
    store.setValue(kChannel, QString::fromStdString(ChannelChoiceText(s.channel)));
    store.sync();
}

// The first file replaces the remembered input and the rest are appended to the samples,
// duplicates and all, for AddSampleFiles to drop later. With {a.wav, b.wav, c.wav}, a.wav becomes
// the input and b.wav and c.wav join the samples; an empty list leaves the settings as read.
DialogSettings WithOpenedFiles(DialogSettings settings, const QStringList& files)
{
    if (files.isEmpty()) return settings;
    settings.input = files.front();
    settings.samples += files.mid(1);
    return settings;
}
