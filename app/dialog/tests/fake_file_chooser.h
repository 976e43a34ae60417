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
        format = exportFormat;
        return exportPath;
    }

    QString chooseAnnotations(QWidget*, const QString&) override
    {
        ++annotationCalls;
        return annotations;
    }

    QStringList inputs;         // answers in order; none left means "cancelled"
    QList<QStringList> samples; // one list of files per Add Samples
    int inputCalls = 0;
    int sampleCalls = 0;
    QString exportPath;         // "" means "cancelled"
    OutputFormat exportFormat = OutputFormat::Csv;
    int exportCalls = 0;
    QString annotations;        // "" means "cancelled"
    int annotationCalls = 0;
    QString lastFolder;
};

class CFakeQuestions final : public IUserQuestions {
public:
    bool confirmDiscard(QWidget*, int results) override
    {
        ++discardCalls;
        lastCount = results;
        return discard;
    }

    bool keepStoppedFinds(QWidget*, const QString&, int earlier, int found) override
    {
        ++keepCalls;
        lastEarlier = earlier;
        lastFound = found;
        return keepNew;
    }

    bool offerTuning(QWidget*, const TuneTable& table) override
    {
        ++tuningCalls;
        lastTuning = table;
        return applyTuning;
    }

    bool discard = true;
    bool keepNew = false;
    int keepCalls = 0;
    int lastEarlier = -1;
    int lastFound = -1;
    bool applyTuning = true;
    int tuningCalls = 0;
    TuneTable lastTuning;
    int discardCalls = 0;
    int lastCount = -1;
};
