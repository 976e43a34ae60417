/*
 * Push button wrapping a CRecentInputs list. Every change goes through Changed(), which keeps the
 * button enabled only while the list has entries. Menu() rebuilds the popup with Fill() each time
 * it is asked for, so the file checks reflect the disk at that moment. Menu actions feed back into
 * the list and out through inputChosen and statusText.
 */
#include "recent_inputs_button.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

CRecentInputsButton::CRecentInputsButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), m_menu(new QMenu(this))
{
    m_menu->setObjectName(QStringLiteral("IDC_RECENT_MENU"));
    setToolTip(QStringLiteral("The inputs used lately"));
    connect(this, &QPushButton::clicked, this, [this] {
        // Pops up below the button's bottom-left corner; popup does not block, so the event loop
        // keeps running.
        if (!m_inputs.Paths().isEmpty()) Menu()->popup(mapToGlobal(QPoint(0, height())));
    });
    Changed();
}

void CRecentInputsButton::Note(const QString& path)
{
    m_inputs.Note(path);
    Changed();
}

void CRecentInputsButton::SetPaths(const QStringList& paths)
{
    m_inputs.SetPaths(paths);
    Changed();
}

void CRecentInputsButton::Changed() { setEnabled(!m_inputs.Paths().isEmpty()); }

QMenu* CRecentInputsButton::Menu()
{
    Fill();
    return m_menu;
}

void CRecentInputsButton::Fill()
{
    m_menu->clear();
    bool missing = false;
    for (const QString& path : m_inputs.Paths()) {
        const bool there = QFileInfo(path).isFile();
        QString text = path;
        // A single & would become a mnemonic and vanish from the label, so it is doubled; the
        // action's data keeps the raw path.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_menu->addAction(there ? text : text + QStringLiteral("  (no longer there)"));
        action->setData(path);
        action->setEnabled(there);
        connect(action, &QAction::triggered, this, [this, path] {
            // Choosing an entry also moves it to the top of the list.
            Note(path);
            emit inputChosen(path);
        });
        missing = missing || !there;
    }
    m_menu->addSeparator();
    if (missing) {
        QAction* forget = m_menu->addAction(QStringLiteral("&Forget Those No Longer There"));
        forget->setObjectName(QStringLiteral("IDM_FORGET_MISSING"));
        connect(forget, &QAction::triggered, this, [this] {
            const int gone = m_inputs.ForgetMissing();
            Changed();
            emit statusText(QStringLiteral("%1 recent input(s) forgotten.").arg(gone));
        });
    }
    QAction* clear = m_menu->addAction(QStringLiteral("&Clear Recent Inputs"));
    clear->setObjectName(QStringLiteral("IDM_CLEAR_RECENT"));
    connect(clear, &QAction::triggered, this, [this] {
        m_inputs.Clear();
        Changed();
        emit statusText(QStringLiteral("Recent inputs cleared."));
    });
}
