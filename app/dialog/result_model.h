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
// Rows are only ever removed by the settling of a run (KeepOnlyRun,
// DropRun: see search_session.h); nothing else takes a result away.

#include "result_export.h"
#include "result_row.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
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
    // Finds of `kind` over `input`; finds of run `run`.
    int CountFor(ResultKind kind, const QString& input) const;
    int CountOfRun(std::uint64_t run) const;
    // Run `run` replaces the other finds of `kind` over `input`: they go,
    // and a verdict of one passes to the run's find at the same place (same
    // sample, same end frame). Returns how many went.
    int KeepOnlyRun(ResultKind kind, const QString& input, std::uint64_t run);
    // Removes the finds of run `run`; returns how many went.
    int DropRun(std::uint64_t run);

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
    int RemoveIf(const std::function<bool(const ResultRow&)>& doomed);

    std::vector<ResultRow> m_rows;
};
