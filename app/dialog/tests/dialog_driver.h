#pragma once
// A main dialog with a fake file chooser, and its controls found by their
// resource names, the way the tests press buttons and read lists.

#include "fake_file_chooser.h"
#include "harkling_dlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>

class CDialogDriver {
public:
    CDialogDriver()
    {
        auto chooser = std::make_unique<CFakeFileChooser>();
        m_chooser = chooser.get();
        m_dlg = std::make_unique<CHarklingDlg>(std::move(chooser));
    }

    CHarklingDlg& dlg() { return *m_dlg; }
    CFakeFileChooser& chooser() { return *m_chooser; }

    template <typename T>
    T* control(const char* name) const
    {
        T* widget = m_dlg->findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            std::fprintf(stderr, "control %s missing\n", name);
            std::abort();
        }
        return widget;
    }

    void click(const char* name) { control<QPushButton>(name)->click(); }

    QStringList lines(const char* listName) const
    {
        QStringList lines;
        auto* list = control<QListWidget>(listName);
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    QStringList resultLines() const { return lines("IDC_RESULT_LIST"); }

private:
    CFakeFileChooser* m_chooser = nullptr;  // owned by the dialog
    std::unique_ptr<CHarklingDlg> m_dlg;
};
