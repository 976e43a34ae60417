#pragma once
// The file chooser of the running program: Qt's file-open dialog with the
// initial names and filters the user knows, one existing file at a time.

#include "file_chooser.h"

class CQtFileChooser final : public IFileChooser {
public:
    QString chooseInput(QWidget* parent) override;
    QString chooseSample(QWidget* parent) override;
};
