#include "qt_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QString chooseExistingWav(QWidget* parent, const QString& initialName,
                          const QString& filter)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

QString CQtFileChooser::chooseInput(QWidget* parent)
{
    return chooseExistingWav(parent, QStringLiteral("input sound file"),
                             QStringLiteral("PCM File 44100 Hz, 16 bit (*.wav)"));
}

QString CQtFileChooser::chooseSample(QWidget* parent)
{
    return chooseExistingWav(parent, QStringLiteral("select audio sample 0.5...17 sec"),
                             QStringLiteral("PCM Files 44100 Hz, 16 bit (*.wav)"));
}
