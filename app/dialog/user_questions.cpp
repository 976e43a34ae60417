/*
 * Implements each question of the interface as a modal box built on the stack and run with exec().
 * The answer is read by comparing the clicked button with the pointers kept when the buttons were
 * added, so any other way out of the box gives the cautious answer. Tuning is the exception: it
 * shows CTuneDlg and reports whether that dialog was accepted.
 */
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
    box.setInformativeText(
        QStringLiteral("Export... writes them to a file first; Discard closes the window "
                       "without them."));
    QPushButton* exportFirst = box.addButton(QStringLiteral("&Export..."), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Enter exports first, so the quickest answer loses nothing.
    box.setDefaultButton(exportFirst);
    // A question box sizes itself to its words; give the sentence room.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(box.fontMetrics().averageCharWidth() * 60, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    // Discard must be clicked by name; Cancel or closing the box in any other way gives Stay.
    if (box.clickedButton() == exportFirst) return CloseAnswer::Export;
    return box.clickedButton() == discard ? CloseAnswer::Discard : CloseAnswer::Stay;
}

bool CQtUserQuestions::keepStoppedFinds(QWidget* parent, const QString& input, int earlier, int found)
{
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Harkling"),
        QStringLiteral("Keep the %1 earlier result(s) of %2?").arg(earlier).arg(QFileInfo(input).fileName()),
        QMessageBox::NoButton, parent);
    // With 5 found, the text reads "The stopped search found 5 result(s) in the part it read."
    box.setInformativeText(QStringLiteral("The stopped search found %1 result(s) in the part it read. "
                                          "Keeping them removes the earlier ones.")
                               .arg(found));
    box.addButton(QStringLiteral("Keep &Earlier"), QMessageBox::AcceptRole);
    QPushButton* keepNew = box.addButton(QStringLiteral("Keep &New"), QMessageBox::DestructiveRole);
    box.exec();
    // Only Keep New returns true; Keep Earlier, or leaving the box any other way, keeps the
    // earlier results.
    return box.clickedButton() == keepNew;
}

bool CQtUserQuestions::confirmClearResults(QWidget* parent, int results, int unexported)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Harkling"),
                    QStringLiteral("Clear all %1 result(s)?").arg(results), QMessageBox::NoButton, parent);
    // With 10 results of which 3 are unexported, the text reads "3 of them, or their verdicts,
    // have not been exported."; with 0 unexported it says all were exported.
    box.setInformativeText(
        unexported > 0 ? QStringLiteral("%1 of them, or their verdicts, have not been exported.").arg(unexported)
                       : QStringLiteral("All of them have been exported."));
    QPushButton* clear = box.addButton(QStringLiteral("C&lear"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so Enter never clears.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == clear;
}

bool CQtUserQuestions::useReviewAsTruth(QWidget* parent, int accepted)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Harkling"),
                    QStringLiteral("Tune against your review: the %1 accepted find(s) of this input?").arg(accepted),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(
        QStringLiteral("Every find you did not accept then counts as a false find. "
                       "Or choose an annotation file."));
    QPushButton* review = box.addButton(QStringLiteral("Use the &Review"), QMessageBox::AcceptRole);
    // The file button is not kept: false tells the caller to ask for an annotation file instead.
    box.addButton(QStringLiteral("Choose a &File..."), QMessageBox::RejectRole);
    box.setDefaultButton(review);
    box.exec();
    return box.clickedButton() == review;
}

bool CQtUserQuestions::offerTuning(QWidget* parent, const TuneTable& table)
{
    CTuneDlg dlg(table, parent);
    // Any outcome other than Accepted returns false, so no thresholds change.
    return dlg.exec() == QDialog::Accepted;
}

bool CQtUserQuestions::learnDespiteMemory(QWidget* parent, const QString& warning)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Harkling"), QStringLiteral("Learn these samples anyway?"),
                    QMessageBox::NoButton, parent);
    // A full stop is appended, so the warning is passed without one.
    box.setInformativeText(warning + QLatin1Char('.'));
    QPushButton* learn = box.addButton(QStringLiteral("&Learn Anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so learning past the memory warning takes a deliberate click.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == learn;
}
