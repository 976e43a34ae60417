/*
 * Shows a tuning result as a summary label and an eight-column table. The summary gives the
 * overall best threshold, each sample's best and any labels that named no sample. The table lists
 * the all-samples rows, with the best in bold, followed by each sample's best row, also bold. The
 * bold all-samples row is selected and, once the dialog is shown, scrolled to the middle.
 */
#include "tune_dlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString SampleName(const TuneTable& table, int sample)
{
    // A negative sample index marks a row scored over all samples; otherwise the row shows the
    // file name of the sample's path.
    return sample < 0 ? QStringLiteral("(all samples)")
                      : QFileInfo(QString::fromStdString(table.samples[std::size_t(sample)])).fileName();
}

}  // namespace

QString UnknownLabels(const TuneTable& table)
{
    QStringList labels;
    // Each label goes in curly quotes, separated by commas; with no labels the result is an empty
    // string.
    for (const std::string& label : table.unknownLabels)
        labels << QStringLiteral("\u201c%1\u201d").arg(QString::fromStdString(label));
    return labels.join(QStringLiteral(", "));
}

namespace {

void AddRow(QTableWidget* view, const TuneTable& table, const TuneRow& r, bool best)
{
    const int row = view->rowCount();
    view->insertRow(row);
    // Cells in header order: threshold, sample, the three counts, then the three scores.
    const QString cells[] = {QString::number(double(r.threshold), 'f', 2),
                             SampleName(table, r.sample),
                             QString::number(r.counts.tp),
                             QString::number(r.counts.fp),
                             QString::number(r.counts.fn),
                             QString::number(r.counts.Precision(), 'f', 3),
                             QString::number(r.counts.Recall(), 'f', 3),
                             QString::number(r.counts.F1(), 'f', 3)};
    for (int c = 0; c < 8; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Sample names are left-aligned and numbers right-aligned.
        item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        // Bold marks a best row; the constructor later relies on it to find the overall best.
        if (best) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        view->setItem(row, c, item);
    }
}

}  // namespace

CTuneDlg::CTuneDlg(const TuneTable& table, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tune: precision and recall"));
    setObjectName(QStringLiteral("IDD_TUNE"));
    QString best = QStringLiteral("Best threshold for all samples: %1 (F1 %2).")
                       .arg(double(table.best.threshold), 0, 'f', 2)
                       .arg(table.best.counts.F1(), 0, 'f', 3);
    for (const TuneRow& r : table.bestPerSample)
        best += QStringLiteral("\n%1: %2 (F1 %3)")
                    .arg(SampleName(table, r.sample))
                    .arg(double(r.threshold), 0, 'f', 2)
                    .arg(r.counts.F1(), 0, 'f', 3);
    if (!table.unknownLabels.empty())
        best += QStringLiteral("\nNot scored, naming no sample of the list: %1").arg(UnknownLabels(table));
    auto* summary = new QLabel(best, this);
    summary->setWordWrap(true);
    summary->setObjectName(QStringLiteral("IDC_TUNE_BEST"));

    // Kept in m_view for showEvent.
    auto* view = m_view = new QTableWidget(0, 8, this);
    view->setObjectName(QStringLiteral("IDC_TUNE_TABLE"));
    view->setHorizontalHeaderLabels({QStringLiteral("Threshold"), QStringLiteral("Sample"), QStringLiteral("True"),
                                     QStringLiteral("False"), QStringLiteral("Missed"), QStringLiteral("Precision"),
                                     QStringLiteral("Recall"), QStringLiteral("F1")});
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    for (const TuneRow& r : table.rows)
        if (r.sample < 0) AddRow(view, table, r, r.threshold == table.best.threshold);
    for (const TuneRow& r : table.bestPerSample) AddRow(view, table, r, true);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->resizeColumnsToContents();
    // The sample names take what width the numbers leave.
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int row = 0; row < view->rowCount(); ++row)
        if (view->item(row, 0)->font().bold() && view->item(row, 1)->text().startsWith(QLatin1Char('('))) {
            m_bestRow = row;
            view->selectRow(row);
        }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(QStringLiteral("&Apply each sample's best"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("IDC_TUNE_APPLY"));
    buttons->addButton(QDialogButtonBox::Close);
    // Apply and Close only accept or reject; the caller acts on the result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
    resize(720, 560);
}

void CTuneDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Scrolling waits until the dialog is shown and laid out, so the row lands in the middle of
    // the table's visible part.
    if (m_bestRow >= 0) m_view->scrollToItem(m_view->item(m_bestRow, 0), QAbstractItemView::PositionAtCenter);
}
