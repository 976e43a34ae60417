#pragma once
// CResultModel: every find of the dialog's searches, one row each, in the
// order they arrived. The table, the timeline, the player and the exporter
// all read this one model.
//
// Columns: time (the result line's HH:MM:SS), start and end in seconds,
// score (sound finds only), sample (its path, or "tone code 5695"), input.
// Qt::DisplayRole gives the text shown; kSortRole gives the value a column
// sorts by (numbers for the numeric columns; for the time column the whole
// result line, so ties in the second fall to the sample path, as the
// command line's `lines` output orders them).
//
// Rows are only ever removed by ReplaceFor (a new search of one kind over
// one input) and Clear; nothing else takes a result away.

#include "result_export.h"
#include "result_row.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class CResultModel : public QAbstractTableModel {
public:
    enum Column { kColTime, kColStart, kColEnd, kColScore, kColSample, kColInput, kColumnCount };
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit CResultModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends one find; returns its row.
    int Add(const ResultRow& row);
    // Removes the finds of `kind` over `input` (a new search of that kind
    // replaces them); returns how many went.
    int ReplaceFor(ResultKind kind, const QString& input);

    const ResultRow& Row(int row) const { return m_rows[std::size_t(row)]; }
    const std::vector<ResultRow>& Rows() const { return m_rows; }

    // Finds not written by an export since they arrived.
    int UnexportedCount() const;
    void MarkAllExported();

    // Every row for the core's exporter, grouped by input in the order the
    // inputs first appear.
    std::vector<ExportGroup> ExportGroups() const;

    // The dialog's line for one row: "HH:MM:SS", six spaces, the sample.
    QString Line(int row) const;
    // The text a column shows for one row.
    QString Text(int row, int column) const;

private:
    std::vector<ResultRow> m_rows;
};
