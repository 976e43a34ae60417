#pragma once
// CResultModel: every find of the dialog's searches, one row each, in the
// order they arrived. The table, the timeline, the player and the exporter
// all read this one model.
//
// Columns: time (the result line's HH:MM:SS), the verdict of review,
// start and end in seconds, score (sound finds only), the matcher that
// scored it, sample (its path, or "tone code 5695"), input.
// Qt::DisplayRole gives the text shown; kSortRole gives the value a column
// sorts by (numbers for the numeric columns; for the time column the whole
// result line, so ties in the second fall to the sample path, as the
// command line's `lines` output orders them).
//
// Rows are removed by the settling of a run (KeepOnlyRun, DropRun: see
// search_session.h) and by what the user asks for (Take, Clear).

#include "result_export.h"
#include "annotations.h"
#include "result_row.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// "accepted", "rejected", or "" for a find not reviewed.
QString VerdictText(Verdict verdict);

class CResultModel : public QAbstractTableModel {
public:
    enum Column {
        kColTime,
        kColVerdict,
        kColStart,
        kColEnd,
        kColScore,
        kColMatcher,
        kColSample,
        kColInput,
        kColumnCount
    };
    static constexpr int kSortRole = Qt::UserRole + 1;
    static constexpr int kVerdictRole = Qt::UserRole + 2;  // int(Verdict)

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

    // The user's verdict on a find; a changed one is work not yet exported.
    void SetVerdict(int row, Verdict verdict);
    // Removes row `row` and returns it; Insert puts it back at `row`.
    ResultRow Take(int row);
    void Insert(int row, const ResultRow& find);
    void Clear();

    // Finds not written by an export since they arrived (or were judged).
    int UnexportedCount() const;
    void MarkAllExported();

    // Rows for the core's exporter, grouped by input in the order the
    // inputs first appear: every row but the rejected ones (unless
    // `withRejected`), or with `acceptedOnly` the accepted ones only.
    std::vector<ExportGroup> ExportGroups(bool withRejected = false, bool acceptedOnly = false) const;
    // Accepted sound finds of `input` as annotations naming their samples,
    // the truth Tune... can score against.
    std::vector<Annotation> ReviewAsAnnotations(const QString& input) const;
    int AcceptedCount(const QString& input) const;

    // The dialog's line for one row: "HH:MM:SS", six spaces, the sample.
    QString Line(int row) const;
    // The text a column shows for one row.
    QString Text(int row, int column) const;

private:
    int RemoveIf(const std::function<bool(const ResultRow&)>& doomed);

    std::vector<ResultRow> m_rows;
};
