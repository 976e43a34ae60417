/*
 * Implements the file chooser with QFileDialog. Input and samples share one open-dialog helper
 * with the recording filters, differing only in single versus multiple selection. Export builds a
 * save dialog whose filter list drives both the suggested file name and the format handed back
 * through `format`. Annotations use Qt's static open dialog with a fixed filter string.
 */
#include "qt_file_chooser.h"

#include "recording_filters.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QStringList chooseRecordings(QWidget* parent, const QString& title, const QString& folder, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.setNameFilters(RecordingNameFilters());
    // A cancelled dialog yields an empty list, which each caller reads as no choice.
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.selectedFiles();
}

}  // namespace

QString CQtFileChooser::chooseInput(QWidget* parent, const QString& folder)
{
    const QStringList files =
        chooseRecordings(parent, QStringLiteral("Input recording"), folder, QFileDialog::ExistingFile);
    // ExistingFile mode allows one file; a cancel gives an empty QString.
    return files.isEmpty() ? QString() : files.front();
}

QStringList CQtFileChooser::chooseSamples(QWidget* parent, const QString& folder)
{
    return chooseRecordings(parent, QStringLiteral("Samples: recordings of 1 to 10 seconds"), folder,
                            QFileDialog::ExistingFiles);
}

QString CQtFileChooser::chooseExport(QWidget* parent, const QString& folder, OutputFormat& format)
{
    struct Choice {
        OutputFormat format;
        const char* filter;
    };
    // Filter strings and formats share one index, so a filter's position in `filters` picks its
    // format.
    static const Choice kChoices[] = {
        {OutputFormat::Csv, "CSV table (*.csv)"},
        {OutputFormat::Json, "JSON lines (*.jsonl)"},
        {OutputFormat::Audacity, "Audacity labels (*.txt)"},
        {OutputFormat::Raven, "Raven selection table (*.txt)"},
    };
    QStringList filters;
    for (const Choice& c : kChoices) filters << QString::fromLatin1(c.filter);
    QFileDialog dialog(parent, QStringLiteral("Export Results"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The initial name carries the CSV extension, matching the first filter in the list.
    dialog.selectFile(QStringLiteral("results.") + QString::fromLatin1(OutputExtension(OutputFormat::Csv)));
    // The chosen format's extension replaces the name's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& filter) {
        // Picking "Raven selection table (*.txt)" gives index 3, so the name becomes "results."
        // plus Raven's extension; a filter not in the list leaves the name alone.
        const int at = int(filters.indexOf(filter));
        if (at >= 0)
            dialog.selectFile(QStringLiteral("results.") + QString::fromLatin1(OutputExtension(kChoices[at].format)));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
    // A selected filter not found in the list falls back to CSV, the same format as the initial
    // name.
    format = chosen >= 0 ? kChoices[chosen].format : OutputFormat::Csv;
    return dialog.selectedFiles().front();
}

QString CQtFileChooser::chooseAnnotations(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("annotations of this input: Audacity labels, Raven selection table or CSV"), folder,
        QStringLiteral("Annotations (*.txt *.csv *.tsv *.selections.txt);;All files (*)"));
}
