#pragma once
// The local files a drag carries, for the widgets that take files dropped
// on them (the sample list, the input box).

#include <QStringList>

class QMimeData;

// The local file paths in `mime`, in order; empty when it carries none.
QStringList droppedFiles(const QMimeData* mime);
