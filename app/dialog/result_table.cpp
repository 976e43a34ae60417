/*
 * Shows the result model through a proxy that sorts by the model's sort role and hides rows by
 * verdict, and turns the view's own rows into model (source) rows everywhere it talks outward.
 * Every public lookup, the selection, the current row and each key or double-click signal carry
 * model rows, so callers never see the sort or the filter. SelectRow and SetFilter map back the
 * other way and keep the current find in view when the filter changes. SelectionText builds what
 * Ctrl+C copies from the model's Line and Text.
 */
#include "result_table.h"

#include "result_model.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <algorithm>

// Sorts by the model's sort role and keeps the rows the review filter shows.
class CReviewFilterModel final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Read back by CResultTable::Filter; change it only through SetFilter so the shown rows
    // follow.
    ReviewFilter filter = ReviewFilter::All;

    void SetFilter(ReviewFilter next)
    {
        filter = next;
        // Re-runs filterAcceptsRow on every source row; setting the field alone would leave the
        // old rows on screen.
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (filter == ReviewFilter::All) return true;
        // The verdict is read from column 0 under the model's verdict role, as an int cast back to
        // the enum.
        const auto verdict = Verdict(sourceModel()->index(row, 0, parent).data(CResultModel::kVerdictRole).toInt());
        switch (filter) {
        case ReviewFilter::Unreviewed: return verdict == Verdict::Unreviewed;
        case ReviewFilter::Accepted: return verdict == Verdict::Accepted;
        case ReviewFilter::Rejected: return verdict == Verdict::Rejected;
        // All already returned above; the case and the final return only keep the switch complete.
        case ReviewFilter::All: break;
        }
        return true;
    }
};

CResultTable::CResultTable(CResultModel& model, QWidget* parent)
    : QTableView(parent), m_model(model), m_proxy(new CReviewFilterModel(this))
{
    // The source model and sort role are set before setModel so the first sort already uses the
    // model's sort values.
    m_proxy->setSourceModel(&model);
    m_proxy->setSortRole(CResultModel::kSortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseSensitive);
    // Dynamic sorting and filtering re-place rows as the model changes, e.g. a find whose verdict
    // changes leaves an "unreviewed" view at once.
    m_proxy->setDynamicSortFilter(true);
    setModel(m_proxy);
    setSortingEnabled(true);
    // Finds start in time order.
    sortByColumn(CResultModel::kColTime, Qt::AscendingOrder);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; arrows move between rows.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);  // keep a path's file name in view
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Width of the Start and End columns: the width of "00000.000" plus 16 pixels of padding.
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 16;
    setColumnWidth(CResultModel::kColTime, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 24);
    setColumnWidth(CResultModel::kColStart, digits);
    setColumnWidth(CResultModel::kColEnd, digits);
    setColumnWidth(CResultModel::kColScore, fontMetrics().horizontalAdvance(QStringLiteral("Score")) + 28);
    setColumnWidth(CResultModel::kColVerdict, fontMetrics().horizontalAdvance(QStringLiteral("accepted")) + 24);
    setColumnWidth(CResultModel::kColMatcher, fontMetrics().horizontalAdvance(QStringLiteral("spectral")) + 24);
    setColumnWidth(CResultModel::kColSample, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    // Reports the model row of the new current row, or -1 when there is none.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentFindChanged(ToModelRow(current)); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = ToModelRow(index);
        // A double-click outside any row gives -1 and emits nothing.
        if (row >= 0) emit listenToFind(row);
    });
}

int CResultTable::ToModelRow(const QModelIndex& index) const
{
    // An invalid (no) index gives -1, which every caller treats as "none".
    if (!index.isValid()) return -1;
    return m_proxy->mapToSource(index).row();
}

std::vector<int> CResultTable::SelectedRows() const
{
    QModelIndexList shown = selectionModel()->selectedRows();
    // selectedRows gives one column-0 index per fully selected row; sorting by proxy row puts them
    // in display order before mapping, e.g. shown rows 3 and 1 holding model rows 7 and 2 give [2,
    // 7].
    std::sort(shown.begin(), shown.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> rows;
    rows.reserve(std::size_t(shown.size()));
    for (const QModelIndex& index : shown) rows.push_back(ToModelRow(index));
    return rows;
}

// A position past the shown rows gives an invalid proxy index, hence -1.
int CResultTable::ModelRowAt(int shown) const { return ToModelRow(m_proxy->index(shown, 0)); }

int CResultTable::CurrentRow() const { return ToModelRow(currentIndex()); }

void CResultTable::SelectRow(int row)
{
    // A row outside the model clears the selection and selects nothing.
    if (row < 0 || row >= m_model.rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = m_proxy->mapFromSource(m_model.index(row, 0));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void CResultTable::SetFilter(ReviewFilter filter)
{
    // The current find is remembered before filtering, since the new filter may hide it; it is
    // reselected and scrolled to only when it is still shown.
    const int current = CurrentRow();
    m_proxy->SetFilter(filter);
    if (current >= 0 && m_proxy->mapFromSource(m_model.index(current, 0)).isValid()) SelectRow(current);
}

ReviewFilter CResultTable::Filter() const { return m_proxy->filter; }

int CResultTable::ShownCount() const { return m_proxy->rowCount(); }

int CResultTable::ModelRowAfter(int row) const
{
    if (row < 0 || row >= m_model.rowCount()) return -1;
    const QModelIndex shown = m_proxy->mapFromSource(m_model.index(row, 0));
    // Example: shown order model rows [4, 1, 9]: after 1 comes 9; after 9, ModelRowAt(3) gives -1;
    // a hidden row also gives -1.
    return shown.isValid() ? ModelRowAt(shown.row() + 1) : -1;
}

QString CResultTable::SelectionText() const
{
    const std::vector<int> rows = SelectedRows();
    // One row copies as the model's result line; several copy every column's text joined by tabs;
    // no selection gives an empty string.
    if (rows.size() == 1) return m_model.Line(rows.front()) + QLatin1Char('\n');
    QString text;
    for (int row : rows) {
        QStringList fields;
        for (int column = 0; column < CResultModel::kColumnCount; ++column) fields << m_model.Text(row, column);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void CResultTable::CopySelection() const
{
    const QString text = SelectionText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void CResultTable::keyPressEvent(QKeyEvent* event)
{
    // Copy is checked first so Ctrl+C never reaches the view's default handling.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    // Only unmodified letters are review keys; with a modifier they fall through to the view (e.g.
    // Ctrl+A selects all).
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_A:
            // CurrentRow may be -1 with no current row; the receiver decides what that means.
            emit verdictKey(CurrentRow(), Verdict::Accepted);
            event->accept();
            return;
        case Qt::Key_R:
            emit verdictKey(CurrentRow(), Verdict::Rejected);
            event->accept();
            return;
        case Qt::Key_U:
            emit verdictKey(CurrentRow(), Verdict::Unreviewed);
            event->accept();
            return;
        case Qt::Key_Delete:
            emit deleteKey();
            event->accept();
            return;
        case Qt::Key_Z:
            emit zoomKey();
            event->accept();
            return;
        case Qt::Key_W:
            emit wholeInputKey();
            event->accept();
            return;
        default: break;
        }
    }
    // Space is taken with any modifiers; the Shift flag asks to hear the sample itself rather than
    // the find.
    if (event->key() == Qt::Key_Space) {
        emit listenKey(CurrentRow(), (event->modifiers() & Qt::ShiftModifier) != 0);
        event->accept();
        return;
    }
    // Everything else, arrows and paging included, keeps the table's default behaviour.
    QTableView::keyPressEvent(event);
}
