#pragma once
// Answers the dialog's file questions from queues and counts the questions.

#include "file_chooser.h"

#include <QStringList>

class CFakeFileChooser final : public IFileChooser {
public:
    QString chooseInput(QWidget*) override
    {
        ++inputCalls;
        return inputs.isEmpty() ? QString() : inputs.takeFirst();
    }
    QString chooseSample(QWidget*) override
    {
        ++sampleCalls;
        return samples.isEmpty() ? QString() : samples.takeFirst();
    }

    QStringList inputs;   // answers in order; none left means "cancelled"
    QStringList samples;
    int inputCalls = 0;
    int sampleCalls = 0;
};
