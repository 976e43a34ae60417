/*
 * Stores finds in a vector that Add appends to and exposes them as a flat table model. data serves
 * display text, tooltips, the verdict role and sort keys from the same ResultRow accessors. Bulk
 * removals go through RemoveIf, which resets the model, while Take and Insert send row
 * notifications. Review state lives on each row: SetVerdict clears the exported flag, KeepOnlyRun
 * carries verdicts from superseded finds to the new run before dropping them, and ExportGroups and
 * ReviewAsAnnotations pick rows by verdict.
 */
#include "result_model.h"

#include "result_line.h"

#include <algorithm>
#include <functional>

// Flat table: a valid parent has no children, as Qt's table model contract requires.
int CResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString CResultModel::Line(int row) const
{
    const ResultRow& r = Row(row);
    return QString::fromStdString(FormatResultLine(r.Seconds(), r.Sample().toStdString()));
}

QString CResultModel::Text(int row, int column) const
{
    const ResultRow& r = Row(row);
    switch (column) {
    case kColTime: return QString::fromStdString(FormatResultTime(r.Seconds()));
    case kColStart: return QString::number(r.StartSeconds(), 'f', 3);
    case kColEnd: return QString::number(r.EndSeconds(), 'f', 3);
    // Tone finds show an empty score cell.
    case kColScore: return r.kind == ResultKind::Sound ? QString::number(double(r.Score()), 'f', 3) : QString();
    case kColVerdict: return VerdictText(r.verdict);
    case kColMatcher: return r.matcher;
    case kColSample: return r.Sample();
    case kColInput: return r.input;
    default: return QString();
    }
}

QVariant CResultModel::data(const QModelIndex& index, int role) const
{
    // A row outside the vector gives an empty value instead of indexing past it.
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const ResultRow& r = Row(index.row());
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    if (role == Qt::ToolTipRole && index.column() == kColInput) return r.input;
    if (role == kVerdictRole) return int(r.verdict);
    // Start, end and score are right-aligned as numbers.
    if (role == Qt::TextAlignmentRole && index.column() >= kColStart && index.column() <= kColScore)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != kSortRole) return QVariant();
    switch (index.column()) {
    case kColTime:
        // Time, then the whole line (sample path). The seconds go first,
        // zero-padded, because from 100 hours on the line's text no longer
        // sorts as its time.
        return QStringLiteral("%1 %2").arg(r.Seconds(), 10, 10, QLatin1Char('0')).arg(Line(index.row()));
    case kColStart: return r.StartSeconds();
    case kColEnd: return r.EndSeconds();
    // Tone finds sort as -1, below every score of zero or more.
    case kColScore: return r.kind == ResultKind::Sound ? double(r.Score()) : -1.0;
    case kColVerdict: return int(r.verdict);
    case kColMatcher: return r.matcher;
    case kColSample: return r.Sample();
    case kColInput: return r.input;
    default: return QVariant();
    }
}

QVariant CResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case kColTime: return QStringLiteral("Time");
    case kColStart: return QStringLiteral("Start (s)");
    case kColEnd: return QStringLiteral("End (s)");
    case kColScore: return QStringLiteral("Score");
    case kColVerdict: return QStringLiteral("Verdict");
    case kColMatcher: return QStringLiteral("Matcher");
    case kColSample: return QStringLiteral("Sample");
    case kColInput: return QStringLiteral("Input");
    default: return QVariant();
    }
}

int CResultModel::Add(const ResultRow& row)
{
    // The new row is appended, so its index is the count before the append.
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(row);
    endInsertRows();
    return at;
}

int CResultModel::CountFor(ResultKind kind, const QString& input) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [&](const ResultRow& r) { return r.kind == kind && r.input == input; }));
}

int CResultModel::CountOfRun(std::uint64_t run) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [run](const ResultRow& r) { return r.run == run; }));
}

int CResultModel::RemoveIf(const std::function<bool(const ResultRow&)>& doomed)
{
    const int before = rowCount();
    // When nothing matches, it returns without a reset, so views are not reset for nothing.
    if (std::none_of(m_rows.begin(), m_rows.end(), doomed)) return 0;
    beginResetModel();
    // Erase-remove keeps the surviving rows in their order.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), doomed), m_rows.end());
    endResetModel();
    return before - rowCount();
}

int CResultModel::KeepOnlyRun(ResultKind kind, const QString& input, std::uint64_t run)
{
    // earlier matches finds of the same kind and input from any other run; samePlace compares
    // sample and end frame only.
    const auto earlier = [&](const ResultRow& r) { return r.kind == kind && r.input == input && r.run != run; };
    const auto samePlace = [](const ResultRow& a, const ResultRow& b) {
        return a.Sample() == b.Sample() && a.EndSample() == b.EndSample();
    };
    for (const ResultRow& old : m_rows) {
        // Only judged old finds carry over, and only to new-run finds still unreviewed. Verdicts
        // already given on the new run are kept, and when two old finds share a place the first
        // one met wins, since its target is no longer unreviewed.
        if (!earlier(old) || old.verdict == Verdict::Unreviewed) continue;
        for (ResultRow& r : m_rows) {
            if (r.run == run && r.verdict == Verdict::Unreviewed && samePlace(r, old)) r.verdict = old.verdict;
        }
    }
    // The carry must run before removal, because the old rows are where the verdicts come from.
    return RemoveIf(earlier);
}

int CResultModel::DropRun(std::uint64_t run)
{
    return RemoveIf([run](const ResultRow& r) { return r.run == run; });
}

void CResultModel::SetVerdict(int row, Verdict verdict)
{
    // An unchanged verdict returns early, so it neither marks the row unexported nor emits a
    // change.
    if (row < 0 || row >= rowCount() || m_rows[std::size_t(row)].verdict == verdict) return;
    m_rows[std::size_t(row)].verdict = verdict;
    m_rows[std::size_t(row)].exported = false;
    // The whole row is announced, from the first column to the last.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

ResultRow CResultModel::Take(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // row must be in range: unlike Insert, Take does not clamp it.
    ResultRow taken = std::move(m_rows[std::size_t(row)]);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return taken;
}

void CResultModel::Insert(int row, const ResultRow& find)
{
    // An out-of-range row is clamped: -1 gives 0, and a row past the end appends.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, find);
    endInsertRows();
}

void CResultModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int CResultModel::AcceptedCount(const QString& input) const
{
    // Only sound finds count, the same rows ReviewAsAnnotations turns into annotations.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [&](const ResultRow& r) {
        return r.kind == ResultKind::Sound && r.input == input && r.verdict == Verdict::Accepted;
    }));
}

std::vector<Annotation> CResultModel::ReviewAsAnnotations(const QString& input) const
{
    std::vector<Annotation> truth;
    for (const ResultRow& r : m_rows) {
        // Unreviewed and rejected finds are left out, so only confirmed finds become truth, each
        // named by SamplePath().
        if (r.kind == ResultKind::Sound && r.input == input && r.verdict == Verdict::Accepted)
            truth.push_back(Annotation{r.StartSeconds(), r.EndSeconds(), r.SamplePath().toStdString()});
    }
    return truth;
}

int CResultModel::UnexportedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const ResultRow& r) { return !r.exported; }));
}

void CResultModel::MarkAllExported()
{
    for (ResultRow& r : m_rows) r.exported = true;
}

QString VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted: return QStringLiteral("accepted");
    case Verdict::Rejected: return QStringLiteral("rejected");
    case Verdict::Unreviewed: break;
    }
    // Unreviewed, and any value the switch does not list, gives an empty string.
    return QString();
}

std::vector<ExportGroup> CResultModel::ExportGroups(bool withRejected, bool acceptedOnly) const
{
    std::vector<ExportGroup> groups;
    // groupOf finds a group by linear search, so groups keep the order in which inputs first
    // appear; a new input gets an empty group appended.
    auto groupOf = [&groups](const QString& input) -> ExportGroup& {
        const std::string name = input.toStdString();
        for (ExportGroup& g : groups) {
            if (g.input == name) return g;
        }
        groups.push_back(ExportGroup{name, {}, {}});
        return groups.back();
    };
    for (const ResultRow& r : m_rows) {
        // acceptedOnly overrides withRejected: with both set, a rejected row still fails the
        // accepted test.
        if ((acceptedOnly && r.verdict != Verdict::Accepted) || (!withRejected && r.verdict == Verdict::Rejected))
            continue;
        ExportGroup& group = groupOf(r.input);
        // Each kept row lands in its group's sounds or tones by IsSound, in model order.
        if (r.IsSound())
            group.sounds.push_back(r.sound);
        else
            group.tones.push_back(r.tone);
    }
    return groups;
}
