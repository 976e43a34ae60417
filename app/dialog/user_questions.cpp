#include "user_questions.h"

#include <QMessageBox>
#include <QPushButton>

#include "tune_dlg.h"

bool CQtUserQuestions::confirmDiscard(QWidget* parent, int results)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Harkling"),
                    QStringLiteral("Discard %1 result(s)?").arg(results), QMessageBox::NoButton,
                    parent);
    box.setInformativeText(QStringLiteral("They have not been exported. Export... writes them to a file."));
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == discard;
}

bool CQtUserQuestions::offerTuning(QWidget* parent, const TuneTable& table)
{
    CTuneDlg dlg(table, parent);
    return dlg.exec() == QDialog::Accepted;
}
