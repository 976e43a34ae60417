#pragma once
// CRecentInputsButton: "Recent" beside the input box. A click opens a menu
// of the recent inputs (CRecentInputs), newest first; one no longer on disk
// is listed greyed with "(no longer there)" and cannot be chosen, and the
// menu offers to forget those, or all. Disabled while the list is empty.
// The menu is not modal: the dialog goes on (a search reports) while it is
// open.

#include "recent_inputs.h"

#include <QPushButton>

class QMenu;

class CRecentInputsButton : public QPushButton {
    Q_OBJECT
public:
    CRecentInputsButton(const QString& caption, QWidget* parent = nullptr);

    void Note(const QString& path);  // an input used: first in the list
    QStringList Paths() const { return m_inputs.Paths(); }
    void SetPaths(const QStringList& paths);
    // The menu, rebuilt as it would open now (a file may have gone, or
    // come back, since).
    QMenu* Menu();

signals:
    void inputChosen(const QString& path);
    void statusText(const QString& text);

private:
    void Fill();
    void Changed();

    CRecentInputs m_inputs;
    QMenu* m_menu;
};
