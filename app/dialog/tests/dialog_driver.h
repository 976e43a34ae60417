#pragma once
// A main dialog with a fake file chooser and fake questions, and its
// controls found by their resource names, the way the tests press buttons
// and read the results.

#include "fake_file_chooser.h"
#include "harkling_dlg.h"
#include "result_model.h"
#include "result_table.h"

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
        auto questions = std::make_unique<CFakeQuestions>();
        m_chooser = chooser.get();
        m_questions = questions.get();
        m_dlg = std::make_unique<CHarklingDlg>(std::move(chooser), std::move(questions));
    }

    CHarklingDlg& dlg() { return *m_dlg; }
    CFakeFileChooser& chooser() { return *m_chooser; }
    CFakeQuestions& questions() { return *m_questions; }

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

    CResultTable* table() const { return control<CResultTable>("IDC_RESULT_LIST"); }

    // The result lines in the order the table shows them.
    QStringList resultLines() const
    {
        QStringList lines;
        for (int shown = 0; shown < table()->model()->rowCount(); ++shown)
            lines << m_dlg->Results().Line(table()->ModelRowAt(shown));
        return lines;
    }

private:
    CFakeFileChooser* m_chooser = nullptr;  // owned by the dialog
    CFakeQuestions* m_questions = nullptr;  // owned by the dialog
    std::unique_ptr<CHarklingDlg> m_dlg;
};
