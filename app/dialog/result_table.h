#pragma once
// CResultTable: the result model shown as a table, sortable by any column
// (click a header), with the keys of review:
//   Ctrl+C         copies the selected rows: one row as its result line,
//                  several as tab-separated columns, in the order shown
//   Space          listen to the current find, or stop what plays
//   Double-click   listen to the clicked find
//   Shift+Space    listen to the current find's sample, or stop what plays
//   A, R           accept or reject the current find (then the next one)
//   U              take its verdict back (unreviewed)
//   Delete         delete the selected finds
//   Z, W           zoom the timeline to the current find, or to the whole input
// A filter shows all finds, or only the unreviewed, accepted or rejected.
// Rows are addressed by their row in the model (source rows), whatever the
// sort order.

#include <QTableView>


#include <vector>

#include "result_row.h"

class CResultModel;
class CReviewFilterModel;

enum class ReviewFilter { All, Unreviewed, Accepted, Rejected };

class CResultTable : public QTableView {
    Q_OBJECT
public:
    CResultTable(CResultModel& model, QWidget* parent = nullptr);

    // Model rows selected, in the order the table shows them.
    std::vector<int> SelectedRows() const;
    // Model row shown at position `shown` (0 = top), or -1.
    int ModelRowAt(int shown) const;
    // Model row of the current (focused) row, or -1.
    int CurrentRow() const;
    // Makes `row` current and the only selected row, and scrolls to it.
    void SelectRow(int row);

    void SetFilter(ReviewFilter filter);
    ReviewFilter Filter() const;
    // Rows shown (after the filter).
    int ShownCount() const;
    // The model row shown after `row`, or -1 (the last, or not shown).
    int ModelRowAfter(int row) const;

    // What Ctrl+C puts on the clipboard.
    QString SelectionText() const;
    void CopySelection() const;

signals:
    void currentFindChanged(int row);            // -1: none
    void listenToFind(int row);                  // double-click
    void listenKey(int row, bool sampleItself);  // Space, Shift+Space
    void verdictKey(int row, Verdict verdict);   // A, R, U
    void deleteKey();                            // Delete: the selected rows
    void zoomKey();                              // Z: the current find's neighbourhood
    void wholeInputKey();                        // W

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ToModelRow(const QModelIndex& index) const;

    CResultModel& m_model;
    CReviewFilterModel* m_proxy;
};
