#pragma once
// The program's icons, drawn at start-up with QPainter so that the program
// ships no image files: the window icon (a sound wave under a magnifying
// glass) and the two marks a sample entry gets after a search (learnt,
// refused). Call them after the QApplication exists.

#include <QIcon>

QIcon makeAppIcon();
QIcon makeLearntIcon();
QIcon makeRefusedIcon();
