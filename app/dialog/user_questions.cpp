#include "user_questions.h"

#include <QFileInfo>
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

bool CQtUserQuestions::keepStoppedFinds(QWidget* parent, const QString& input, int earlier, int found)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Harkling"),
                    QStringLiteral("Keep the %1 earlier result(s) of %2?").arg(earlier).arg(QFileInfo(input).fileName()),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("The stopped search found %1 result(s) in the part it read. "
                                          "Keeping them removes the earlier ones.")
                               .arg(found));
    box.addButton(QStringLiteral("Keep &Earlier"), QMessageBox::AcceptRole);
    QPushButton* keepNew = box.addButton(QStringLiteral("Keep &New"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == keepNew;
}

bool CQtUserQuestions::offerTuning(QWidget* parent, const TuneTable& table)
{
    CTuneDlg dlg(table, parent);
    return dlg.exec() == QDialog::Accepted;
}
