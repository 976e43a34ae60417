#pragma once
// How the dialog asks the user for files. The dialog only ever talks to
// this interface, so tests answer the questions without a file dialog.

#include <QString>

class QWidget;

class IFileChooser {
public:
    virtual ~IFileChooser() = default;

    // The input recording. Returns its full path, or an empty string when
    // the user cancelled.
    virtual QString chooseInput(QWidget* parent) = 0;

    // One sample recording to append to the sample list. Returns its full
    // path, or an empty string when the user cancelled.
    virtual QString chooseSample(QWidget* parent) = 0;
};
