#pragma once
// The questions the dialog asks the user in a box of their own. The dialog
// only ever talks to this interface, so tests answer without a message box.

#include <QString>

#include "tuning.h"

class QWidget;

class IUserQuestions {
public:
    virtual ~IUserQuestions() = default;

    // "Discard N results?" before the window closes with results that no
    // export has written: close anyway, export them first, or stay.
    enum class CloseAnswer { Discard, Export, Stay };
    virtual CloseAnswer askBeforeClosing(QWidget* parent, int results) = 0;
    // A search of `input` was stopped after finding `found` results while
    // `earlier` of an earlier search are listed. True: keep the new ones
    // (the earlier go); false: keep the earlier.
    virtual bool keepStoppedFinds(QWidget* parent, const QString& input, int earlier, int found) = 0;
    // "Clear all N results?" (`unexported` of them not exported). True: clear.
    virtual bool confirmClearResults(QWidget* parent, int results, int unexported) = 0;
    // Tune... on an input with `accepted` accepted finds: true scores
    // against them instead of asking for an annotation file.
    virtual bool useReviewAsTruth(QWidget* parent, int accepted) = 0;
    // Shows the outcome of Tune... and offers to give each sample its best
    // threshold. True: apply.
    virtual bool offerTuning(QWidget* parent, const TuneTable& table) = 0;
    // The samples about to be learnt would hold more memory than a run is
    // meant to (`warning` says how much). True: learn them anyway.
    virtual bool learnDespiteMemory(QWidget* parent, const QString& warning) = 0;
};

// The running program's: a question box with Discard and Cancel.
class CQtUserQuestions final : public IUserQuestions {
public:
    CloseAnswer askBeforeClosing(QWidget* parent, int results) override;
    bool keepStoppedFinds(QWidget* parent, const QString& input, int earlier, int found) override;
    bool confirmClearResults(QWidget* parent, int results, int unexported) override;
    bool useReviewAsTruth(QWidget* parent, int accepted) override;
    bool offerTuning(QWidget* parent, const TuneTable& table) override;
    bool learnDespiteMemory(QWidget* parent, const QString& warning) override;
};
