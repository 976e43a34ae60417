#include "user_questions.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "tune_dlg.h"

IUserQuestions::CloseAnswer CQtUserQuestions::askBeforeClosing(QWidget* parent, int results)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Harkling"),
                    QStringLiteral("Discard %1 result(s) that have not been exported?").arg(results),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("Export... writes them to a file first; Discard closes the window "
                                          "without them."));
    QPushButton* exportFirst = box.addButton(QStringLiteral("&Export..."), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(exportFirst);
    // A question box sizes itself to its words; give the sentence room.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(box.fontMetrics().averageCharWidth() * 60, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    if (box.clickedButton() == exportFirst)
        return CloseAnswer::Export;
    return box.clickedButton() == discard ? CloseAnswer::Discard : CloseAnswer::Stay;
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
