/*
 * Runs at most one search at a time, a sound search, a tuning pass or a tone search, through a
 * CSearchJob whose worker calls the Post methods of ISearchSink. Each Post wraps its message in an
 * event posted to this object, and customEvent handles them on the dialog thread in posting order.
 * Every message carries its worker's tag; handlers compare it with the current run's and drop all
 * others, so messages of a stopped or ended run do nothing. A Run record holds one run's state
 * from BeginRun to EndRun; finds go to the result model stamped with the run's serial, and Settle
 * decides at the end whether they replace the input's earlier finds. Status, progress, levels and
 * tuning results leave as signals.
 */
#include "search_session.h"

#include "result_model.h"
#include "score_record.h"
#include "search_event.h"
#include "tune_dlg.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString fileName(const std::string& path) { return fileName(QString::fromStdString(path)); }

}  // namespace

// The record of one run: what it was started with and what it has seen.
struct CSearchSession::Run {
    Mode mode = Mode::Idle;
    // From ++m_lastRun, so the first run is 1; the result model groups finds by it.
    std::uint64_t serial = 0;  // ResultRow::run of its finds
    // 0 stands for no worker; every handler ignores tag 0.
    std::uint64_t tag = 0;     // its worker's tag (sound or tone)
    QString input;
    // Bytes per second from the input's InputInfo; 0 until it comes, and block levels are dropped
    // while it is 0.
    std::uint32_t unitsPerSecond = 0;  // of its progress positions
    unsigned finds = 0;
    unsigned refused = 0;                  // sample entries refused
    // Set by the first progress message of a sound run, which also announces the search.
    bool blocksBegun = false;              // learning is over
    std::unique_ptr<CScoreRecord> record;  // tuning only
    std::vector<Annotation> truth;         // tuning only
    QString codes;                         // tone search only: "5695"
    QString matcher;                       // what its finds' scores mean
    ChannelChoice channel;                 // heard in the input and the samples
};

CSearchSession::CSearchSession(CResultModel& results, QObject* parent)
    : QObject(parent), m_results(results), m_job(std::make_unique<CSearchJob>(static_cast<ISearchSink&>(*this)))
{
}

CSearchSession::~CSearchSession()
{
    // The worker posts to this object: it goes before anything else does.
    m_job.reset();
}

// Idle whenever there is no run record.
CSearchSession::Mode CSearchSession::CurrentMode() const { return m_run ? m_run->mode : Mode::Idle; }

// A tone run or no run gives 0, so sound messages never match either.
SearchTag CSearchSession::SoundTag() const { return m_run && m_run->mode != Mode::ToneSearch ? m_run->tag : 0; }

bool CSearchSession::IsToneRun(SearchTag tag) const
{
    return tag != 0 && m_run && m_run->mode == Mode::ToneSearch && tag == m_run->tag;
}

// After a run ends, the last run's input is still reported.
QString CSearchSession::Input() const { return m_run ? m_run->input : m_lastInput; }

void CSearchSession::BeginRun(Mode mode, const QString& input)
{
    // Replaces any run record; the Start methods call it only after checking IsRunning.
    m_run = std::make_unique<Run>();
    m_run->mode = mode;
    m_run->serial = ++m_lastRun;
    m_run->input = input;
    m_lastInput = input;
}

void CSearchSession::EndRun()
{
    m_run.reset();
    emit runEnded();
}

bool CSearchSession::StartSearch(const SoundSearchRequest& request, const QString& input, const QString& matcher)
{
    if (IsRunning()) return false;
    BeginRun(Mode::Search, input);
    m_run->matcher = matcher;
    m_run->channel = request.channel;
    // The tag is set after Start returns; the worker's messages are handled later through the
    // event queue, so they find it set.
    m_run->tag = m_job->Start(request);
    emit runStarted();
    return true;
}

bool CSearchSession::StartTuning(SoundSearchRequest request, const QString& input, std::vector<Annotation> truth)
{
    if (IsRunning()) return false;
    BeginRun(Mode::Tune, input);
    m_run->channel = request.channel;
    m_run->truth = std::move(truth);
    // The score record is owned by the run and passed to the worker as the request's recorder;
    // FinishTuning reads it when the run completes.
    m_run->record = std::make_unique<CScoreRecord>(TuneThresholds());
    request.recorder = m_run->record.get();
    m_run->tag = m_job->Start(request);
    emit runStarted();
    return true;
}

bool CSearchSession::StartToneSearch(const ToneSearchRequest& request, const QString& input)
{
    if (IsRunning()) return false;
    BeginRun(Mode::ToneSearch, input);
    m_run->channel = request.channel;
    QStringList codes;
    // Codes are joined for the status text, e.g. "5695, 12"; a comma there makes the text say
    // "codes".
    for (const std::string& code : request.codes) codes << QString::fromStdString(code);
    m_run->codes = codes.join(QStringLiteral(", "));
    m_run->tag = m_job->Start(request);
    emit runStarted();
    return true;
}

void CSearchSession::Stop(bool settle)
{
    if (!m_run) return;
    // Joined: the stopped worker's own messages carry its tag and are
    // dropped once the run is gone.
    m_job->StopSearch();
    // The run is taken out of m_run first, so anything its worker still has queued finds no
    // matching tag.
    const std::unique_ptr<Run> run = std::move(m_run);
    // Without settle the stopped run's finds stay in the model beside any earlier ones and no
    // status is given.
    if (settle) emit statusChanged(Settle(*run, false));
    EndRun();
}

QString CSearchSession::Settle(const Run& run, bool completed)
{
    // A tuning run leaves the result model as it is.
    if (run.mode == Mode::Tune) return QStringLiteral("Tuning stopped; nothing was scored.");
    const ResultKind kind = run.mode == Mode::ToneSearch ? ResultKind::Tone : ResultKind::Sound;
    if (completed) {
        // A completed run keeps only its own finds of this kind for this input.
        m_results.KeepOnlyRun(kind, run.input, run.serial);
        return QString();
    }
    const int found = m_results.CountOfRun(run.serial);
    // Example: 12 finds of this kind for the input, 5 of them from this run, gives 7 earlier.
    const int earlier = m_results.CountFor(kind, run.input) - found;
    if (earlier == 0) return QStringLiteral("Search stopped; the results found so far stay.");
    // The keepStoppedFinds callback is asked only when both earlier and new finds exist; with no
    // callback, or on a no, the new finds are dropped.
    if (found > 0 && keepStoppedFinds && keepStoppedFinds(run.input, earlier, found)) {
        m_results.KeepOnlyRun(kind, run.input, run.serial);
        return QStringLiteral("Search stopped; its %1 result(s) replace the earlier ones of %2.")
            .arg(found)
            .arg(fileName(run.input));
    }
    m_results.DropRun(run.serial);
    return QStringLiteral("Search stopped; the %1 earlier result(s) of %2 stay.").arg(earlier).arg(fileName(run.input));
}

// --- Messages (dialog thread) ----------------------------------------------

void CSearchSession::customEvent(QEvent* event)
{
    // Each type id belongs to one CSearchEvent alias, so each cast matches the class its Post
    // method made.
    switch (static_cast<int>(event->type())) {
    case search_event_type::kEvent: OnSearchEvent(static_cast<CSearchEventEvent*>(event)->message()); return;
    case search_event_type::kDone: OnSearchDone(static_cast<CSearchDoneEvent*>(event)->message()); return;
    case search_event_type::kProgress: {
        const SearchProgress& p = static_cast<CSearchProgressEvent*>(event)->message();
        OnSearchProgress(p.tag, p.position);
        return;
    }
    case search_event_type::kSampleStatus: OnSampleStatus(static_cast<CSampleStatusEvent*>(event)->message()); return;
    case search_event_type::kInputInfo: OnInputInfo(static_cast<CInputInfoEvent*>(event)->message()); return;
    case search_event_type::kBlockLevel: {
        const BlockLevel& l = static_cast<CBlockLevelEvent*>(event)->message();
        OnBlockLevel(l.tag, l.position, l.peak);
        return;
    }
    case search_event_type::kToneDone: {
        const ToneDoneMessage& d = static_cast<CToneDoneEvent*>(event)->message();
        OnToneDone(d.tag, d.result);
        return;
    }
    // Other event types go to QObject.
    default: QObject::customEvent(event);
    }
}

void CSearchSession::OnSearchEvent(const SearchEvent& event)
{
    // Finds of a tone run, of no run or of an earlier worker are dropped here.
    if (event.tag == 0 || event.tag != SoundTag()) return;
    ResultRow row;
    row.kind = ResultKind::Sound;
    // Named after the entry the pattern was learnt from, whatever the list
    // holds now.
    row.sound = SoundRowFromEvent(event, m_run->input.toStdString());
    row.input = m_run->input;
    row.heard = m_run->channel;
    row.matcher = m_run->matcher;
    row.run = m_run->serial;
    m_results.Add(row);
    // Counted for the finished text.
    ++m_run->finds;
}

void CSearchSession::OnInputInfo(const InputInfo& info)
{
    // A tone run only needs its progress range; no input duration is announced.
    if (IsToneRun(info.tag)) {  // the tone search's progress range
        emit progressRange(info.dataBytes);
        return;
    }
    if (info.tag == 0 || info.tag != SoundTag()) return;
    // Kept to turn later block positions into seconds.
    m_run->unitsPerSecond = info.bytesPerSecond;
    emit progressRange(info.dataBytes);
    // Example: 9,600,000 data bytes at 192,000 bytes per second is a 50-second input.
    if (info.bytesPerSecond > 0) emit inputOpened(m_run->input, double(info.dataBytes) / info.bytesPerSecond);
}

void CSearchSession::OnSearchProgress(SearchTag tag, std::uint64_t position)
{
    if (IsToneRun(tag)) {
        emit progressMoved(position);
        return;
    }
    if (tag == 0 || tag != SoundTag()) return;
    // The first progress message marks the end of learning and sets the status once.
    if (!m_run->blocksBegun) {  // learning is over
        m_run->blocksBegun = true;
        emit statusChanged(QStringLiteral("Searching %1...").arg(fileName(m_run->input)));
    }
    emit progressMoved(position);
}

void CSearchSession::OnBlockLevel(SearchTag tag, std::uint64_t position, float peak)
{
    if (tag == 0 || tag != SoundTag() || m_run->unitsPerSecond == 0) return;
    // The block's byte position over the bytes per second gives its time in seconds.
    emit levelRead(m_run->input, double(position) / m_run->unitsPerSecond, peak);
}

void CSearchSession::OnSampleStatus(const SampleStatus& status)
{
    if (status.tag == 0 || status.tag != SoundTag()) return;
    // Refused samples are counted and announced; sampleLearnt is emitted for learnt and refused
    // ones alike.
    if (!status.learnt) {
        ++m_run->refused;
        emit statusChanged(
            QStringLiteral("Sample %1 refused: %2").arg(fileName(status.path), QString::fromStdString(status.reason)));
    }
    emit sampleLearnt(status);
}

QString CSearchSession::FinishedText(const Run& run, const SearchDone& done) const
{
    const QString reason = QString::fromStdString(done.reason);
    switch (done.end) {
    case SearchEnd::Finished: {
        QString text = QStringLiteral("Search finished: %1 result(s) in %2, %3 sample(s) learnt")
                           .arg(run.finds)
                           .arg(fileName(run.input))
                           .arg(done.learntCount);
        // Refusals are mentioned only when there were any.
        if (run.refused > 0) text += QStringLiteral(", %1 refused (reason beside it)").arg(run.refused);
        if (!reason.isEmpty()) text += QStringLiteral("; ") + reason;
        return text + QLatin1Char('.');
    }
    case SearchEnd::Stopped: return QStringLiteral("Search stopped.");
    case SearchEnd::NoSamples: return QStringLiteral("Search ended: the sample list is empty.");
    case SearchEnd::InputRefused: return QStringLiteral("Input %1 refused: %2").arg(fileName(run.input), reason);
    case SearchEnd::InitFailed: return QStringLiteral("Search ended: the detector could not be set up: %1").arg(reason);
    case SearchEnd::NothingLearnt: return QStringLiteral("Search ended: %1.").arg(reason);
    }
    // Reached only for an end value outside the switch.
    return QString();
}

void CSearchSession::OnSearchDone(const SearchDone& done)
{
    if (done.tag == 0 || done.tag != SoundTag()) return;
    // The run leaves m_run at once, so any later message with its tag is dropped.
    const std::unique_ptr<Run> run = std::move(m_run);
    const bool completed = done.end == SearchEnd::Finished;
    Settle(*run, completed);  // a run that ends by itself unread was refused: nothing to say
    // A completed tuning run reports its table; a stopped or failed one gets the finished text
    // like a search.
    if (run->mode == Mode::Tune && completed)
        FinishTuning(*run);
    else
        emit statusChanged(FinishedText(*run, done));
    EndRun();
}

void CSearchSession::FinishTuning(const Run& run)
{
    // Tune sets the recorded scores against the truth annotations.
    const TuneTable table = Tune(*run.record, run.truth);
    // When no annotation names a listed sample, only a status is given and tuningFinished is not
    // emitted.
    if (!HasScoredAnnotations(table)) {
        const QString unscored =
            table.unknownLabels.empty()
                ? QString()
                : QStringLiteral("; these labels name no sample and were not scored: %1").arg(UnknownLabels(table));
        emit statusChanged(
            QStringLiteral("Tuning found nothing to score: no annotation names a sample of the list%1.").arg(unscored));
        return;
    }
    emit tuningFinished(table, run.record->Patterns());
}

void CSearchSession::OnToneDone(SearchTag tag, const ToneSearchResult& result)
{
    if (!IsToneRun(tag)) return;
    const std::unique_ptr<Run> run = std::move(m_run);
    // A refused tone search adds no rows and settles nothing, so earlier finds stay.
    if (!result.ok) {
        emit statusChanged(QStringLiteral("Tone search: %1 refused: %2")
                               .arg(fileName(run->input), QString::fromStdString(result.reason)));
        EndRun();
        return;
    }
    int found = 0;
    for (ToneRow& tone : ToneRowsFromResult(result, run->input.toStdString())) {
        // Single-digit rows are skipped, so found counts codes only.
        if (tone.digit) continue;  // the list shows codes
        ResultRow row;
        row.kind = ResultKind::Tone;
        row.tone = std::move(tone);
        row.input = run->input;
        row.heard = run->channel;
        row.matcher = QStringLiteral("tones");
        row.run = run->serial;
        m_results.Add(row);
        ++found;
    }
    // A stopped tone search settles like a stopped sound search, possibly asking keepStoppedFinds;
    // a complete one replaces the input's earlier tone finds.
    Settle(*run, !result.stopped);
    QString text =
        QStringLiteral("Tone search finished: %1 %2 found %3 time(s) in %4")
            .arg(run->codes.contains(QLatin1Char(',')) ? QStringLiteral("codes") : QStringLiteral("code"), run->codes)
            .arg(found)
            .arg(fileName(run->input));
    if (!result.reason.empty())  // the input ended early
        text += QStringLiteral("; ") + QString::fromStdString(result.reason);
    emit statusChanged(text + QLatin1Char('.'));
    EndRun();
}

// --- ISearchSink (worker thread: post only) ---------------------------------

void CSearchSession::PostInputInfo(const InputInfo& info)
{
    // Called on the worker thread: postEvent takes the event and queues it, and the dialog thread
    // handles it later.
    QCoreApplication::postEvent(this, new CInputInfoEvent(info));
}

void CSearchSession::PostSampleStatus(const SampleStatus& status)
{
    QCoreApplication::postEvent(this, new CSampleStatusEvent(status));
}

void CSearchSession::PostProgress(SearchTag tag, std::uint64_t position)
{
    QCoreApplication::postEvent(this, new CSearchProgressEvent(SearchProgress{tag, position}));
}

void CSearchSession::PostBlockLevel(SearchTag tag, std::uint64_t position, float peak)
{
    QCoreApplication::postEvent(this, new CBlockLevelEvent(BlockLevel{tag, position, peak}));
}

void CSearchSession::PostEvent(const SearchEvent& event)
{
    QCoreApplication::postEvent(this, new CSearchEventEvent(event));
}

void CSearchSession::PostDone(const SearchDone& done) { QCoreApplication::postEvent(this, new CSearchDoneEvent(done)); }

void CSearchSession::PostToneDone(SearchTag tag, const ToneSearchResult& result)
{
    // The whole result travels in the event, so the worker keeps nothing the dialog reads.
    QCoreApplication::postEvent(this, new CToneDoneEvent(ToneDoneMessage{tag, result}));
}
