#pragma once
// The file chooser of the running program: Qt's file-open dialog with the
// initial names and filters the user knows; several samples at once.

#include "file_chooser.h"

class CQtFileChooser final : public IFileChooser {
public:
    QString chooseInput(QWidget* parent, const QString& folder) override;
    QStringList chooseSamples(QWidget* parent, const QString& folder) override;
    QString chooseExport(QWidget* parent, const QString& folder, OutputFormat& format) override;
    QString chooseAnnotations(QWidget* parent, const QString& folder) override;
};
