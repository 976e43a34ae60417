/*
 * Stands in for the dialog's file choosers and its questions to the user. Each override notes that
 * it was called and with what, then returns an answer the test set beforehand in a public field.
 * Input and sample answers are used up one per call. The export path, export format, annotation
 * file and every question's answer stay the same on each call until the test changes them.
 * lastFolder is written only by the input, sample and export choosers.
 */
#pragma once
// Answers the dialog's file questions and its discard question from
// queues, and counts the questions.

#include "file_chooser.h"
#include "user_questions.h"

#include <QList>
#include <QStringList>

class CFakeFileChooser final : public IFileChooser {
public:
    QString chooseInput(QWidget*, const QString& folder) override
    {
        ++inputCalls;
        lastFolder = folder;
        // takeFirst removes the answer, so two Browse clicks need two queued inputs.
        return inputs.isEmpty() ? QString() : inputs.takeFirst();
    }
    QStringList chooseSamples(QWidget*, const QString& folder) override
    {
        ++sampleCalls;
        lastFolder = folder;
        return samples.isEmpty() ? QStringList() : samples.takeFirst();
    }

    QString chooseExport(QWidget*, const QString& folder, OutputFormat& format) override
    {
        ++exportCalls;
        lastFolder = folder;
        // The format is written even when the path is empty, that is, when the export is
        // cancelled.
        format = exportFormat;
        return exportPath;
    }

    QString chooseAnnotations(QWidget*, const QString&) override
    {
        ++annotationCalls;
        return annotations;
    }

    QStringList inputs;          // answers in order; none left means "cancelled"
    QList<QStringList> samples;  // one list of files per Add Samples
    int inputCalls = 0;
    int sampleCalls = 0;
    QString exportPath;  // "" means "cancelled"
    OutputFormat exportFormat = OutputFormat::Csv;
    int exportCalls = 0;
    QString annotations;  // "" means "cancelled"
    int annotationCalls = 0;
    QString lastFolder;
};

class CFakeQuestions final : public IUserQuestions {
public:
    CloseAnswer askBeforeClosing(QWidget*, int results) override
    {
        ++discardCalls;
        lastCount = results;
        // Both flags are read on every call: exportFirst true with discard false still gives
        // Export, and both false gives Stay.
        return exportFirst ? CloseAnswer::Export : discard ? CloseAnswer::Discard : CloseAnswer::Stay;
    }

    bool keepStoppedFinds(QWidget*, const QString&, int earlier, int found) override
    {
        ++keepCalls;
        lastEarlier = earlier;
        lastFound = found;
        return keepNew;
    }

    bool confirmClearResults(QWidget*, int results, int unexported) override
    {
        ++clearCalls;
        // Shares lastCount with askBeforeClosing, so it holds the count of whichever of the two
        // was asked last.
        lastCount = results;
        lastUnexported = unexported;
        return clearResults;
    }

    bool useReviewAsTruth(QWidget*, int accepted) override
    {
        ++reviewTruthCalls;
        lastAccepted = accepted;
        return useReview;
    }

    bool offerTuning(QWidget*, const TuneTable& table) override
    {
        ++tuningCalls;
        lastTuning = table;
        return applyTuning;
    }

    bool learnDespiteMemory(QWidget*, const QString& warning) override
    {
        // Keeps no call count, only the warning shown.
        lastMemoryWarning = warning;
        return learnAnyway;
    }

    bool discard = true;       // else stay
    bool exportFirst = false;  // before `discard`
    bool keepNew = false;
    bool clearResults = true;
    int clearCalls = 0;
    // The -1 starting values of the last* fields stay until their question is first asked.
    int lastUnexported = -1;
    bool useReview = false;
    int reviewTruthCalls = 0;
    int lastAccepted = -1;
    int keepCalls = 0;
    int lastEarlier = -1;
    int lastFound = -1;
    bool applyTuning = true;
    bool learnAnyway = true;
    QString lastMemoryWarning;
    int tuningCalls = 0;
    TuneTable lastTuning;
    int discardCalls = 0;
    int lastCount = -1;
};
