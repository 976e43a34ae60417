#pragma once
// How the dialog asks the user for files. The dialog only ever talks to
// this interface, so tests answer the questions without a file dialog.
// `folder` is where the dialog opens (the last folder used; may be empty).

#include "result_writers.h"

#include <QString>
#include <QStringList>

class QWidget;

class IFileChooser {
public:
    virtual ~IFileChooser() = default;

    // The input recording. Returns its full path, or an empty string when
    // the user cancelled.
    virtual QString chooseInput(QWidget* parent, const QString& folder) = 0;

    // Sample recordings to append to the sample list, several at once.
    // Empty when the user cancelled.
    virtual QStringList chooseSamples(QWidget* parent, const QString& folder) = 0;

    // Where to export the results and in which format (CSV, JSON lines,
    // Audacity labels, Raven selection table). Empty when cancelled.
    virtual QString chooseExport(QWidget* parent, const QString& folder, OutputFormat& format) = 0;
    // An annotation file for Tune... (Audacity labels, Raven selection
    // table or CSV). Empty when cancelled.
    virtual QString chooseAnnotations(QWidget* parent, const QString& folder) = 0;
};
