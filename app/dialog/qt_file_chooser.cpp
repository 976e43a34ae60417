#include "qt_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QStringList chooseExistingWavs(QWidget* parent, const QString& folder, const QString& initialName,
                               const QString& filter, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, QStringLiteral("Open"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.setNameFilters({filter, QStringLiteral("All files (*)")});
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

}  // namespace

QString CQtFileChooser::chooseInput(QWidget* parent, const QString& folder)
{
    const QStringList files =
        chooseExistingWavs(parent, folder, QStringLiteral("input sound file"),
                           QStringLiteral("PCM File 44100 Hz, 16 bit (*.wav)"), QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.front();
}

QStringList CQtFileChooser::chooseSamples(QWidget* parent, const QString& folder)
{
    return chooseExistingWavs(parent, folder, QStringLiteral("select audio sample 1...10 sec"),
                              QStringLiteral("PCM Files 44100 Hz, 16 bit (*.wav)"),
                              QFileDialog::ExistingFiles);
}
