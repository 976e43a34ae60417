/*
 * Line edit for the input path that also takes drops of local files. The drag handlers accept only
 * when droppedFiles finds one, and otherwise pass the event to QLineEdit, so dragged plain text
 * behaves as usual.
 */
#include "input_box.h"

#include "dropped_files.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>

QString AbsolutePath(const QString& path)
{
    // A relative path resolves against the working folder and cleanPath removes "." and ".."
    // steps: from /home/u, "a/../b.wav" gives /home/u/b.wav.
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString CInputBox::Path() const { return AbsolutePath(text().trimmed()); }

CInputBox::CInputBox(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
    setClearButtonEnabled(true);
    setPlaceholderText(QStringLiteral("Path of the input recording (type it, Browse, or drop a file here)"));
}

void CInputBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(event);
}

void CInputBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragMoveEvent(event);
}

void CInputBox::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // One input at a time: the first file dropped.
    event->acceptProposedAction();
    // The text is set before the signal, so a slot on fileDropped that reads Path() already sees
    // the dropped file.
    setText(paths.front());
    emit fileDropped(paths.front());
}
