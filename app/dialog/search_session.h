#pragma once
// CSearchSession: the dialog's searches, one at a time: a sound search, a
// tone search, or a tuning run (a sound search that records scores against
// annotations). It owns the workers and the record of the run in progress
// (its mode, input, counts and, when tuning, the score record and the
// truth), receives the workers' messages on the dialog thread and drops
// those of any run but the current one. Every run starts a new record, so
// nothing of an ended run can leak into the next.
//
// Results: a run adds its finds to the model as they come, beside the
// earlier finds of its kind over its input. Only a run that reads its input
// to the end replaces those earlier finds (a verdict given to an earlier
// find passes to the same find of the new run). A refused run leaves them
// as they were. A stopped run keeps them too, unless `keepStoppedFinds`
// says to keep the new finds instead; with no earlier finds the finds of
// the stopped run simply stay.
//
// The session shows nothing itself: it tells the dialog what to show
// through its signals.
//
// Threads: the workers post Qt events to this object; it handles them on
// its own (the dialog's) thread, in the order they were posted.

#include "result_row.h"
#include "search_messages.h"
#include "search_job.h"
#include "tuning.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CResultModel;
class CScoreRecord;

class CSearchSession : public QObject, private ISearchSink {
    Q_OBJECT
public:
    enum class Mode { Idle, Search, ToneSearch, Tune };

    explicit CSearchSession(CResultModel& results, QObject* parent = nullptr);
    ~CSearchSession() override;  // stops and joins the workers

    Mode CurrentMode() const;
    bool IsRunning() const { return CurrentMode() != Mode::Idle; }
    // Tag of the running sound search or tuning run, 0 when none.
    SearchTag SoundTag() const;
    // Input of the running run, or of the last one.
    QString Input() const;

    // Each starts a run over `input` unless one runs (then false). A sound
    // search's finds carry `matcher`, the name of the matcher that scored
    // them; a tone search's "tones".
    bool StartSearch(const SoundSearchRequest& request, const QString& input, const QString& matcher);
    bool StartToneSearch(const ToneSearchRequest& request, const QString& input);
    bool StartTuning(SoundSearchRequest request, const QString& input, std::vector<Annotation> truth);

    // Ends the running run (joined): its finds are settled as above, or,
    // with `settle` false (the window closes), left as they are.
    void Stop(bool settle = true);

    // Asked when a stopped run found something while earlier finds of its
    // kind over its input exist: true keeps the new ones.
    std::function<bool(const QString& input, int earlier, int found)> keepStoppedFinds;

signals:
    void statusChanged(const QString& text);
    void runStarted();
    void runEnded();
    // Progress of the run: its range (0: not known), then positions.
    void progressRange(std::uint64_t range);
    void progressMoved(std::uint64_t position);
    // The input of a sound search is open: `seconds` long (0: not known).
    void inputOpened(const QString& input, double seconds);
    // The level of the block of `input` that ends `endSeconds` in.
    void levelRead(const QString& input, double endSeconds, float peak);
    // A sample of the running search was learnt or refused.
    void sampleLearnt(const SampleStatus& status);
    // A tuning run read its input: the table, and the patterns its sample
    // numbers name. Only when some annotation named a listed sample.
    void tuningFinished(const TuneTable& table, const std::vector<RecordedPattern>& patterns);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Run;

    void BeginRun(Mode mode, const QString& input);
    bool IsToneRun(SearchTag tag) const;  // the running run is a tone search with this tag
    void EndRun();
    // Settles the finds of the ended run `run`: `completed` replaces the
    // earlier ones, else they stay (or, asked, the new ones). Returns what
    // a stopped run kept, in words.
    QString Settle(const Run& run, bool completed);
    void FinishTuning(const Run& run);
    QString FinishedText(const Run& run, const SearchDone& done) const;

    void OnInputInfo(const InputInfo& info);
    void OnSearchEvent(const SearchEvent& event);
    void OnSearchProgress(SearchTag tag, std::uint64_t position);
    void OnBlockLevel(SearchTag tag, std::uint64_t position, float peak);
    void OnSampleStatus(const SampleStatus& status);
    void OnSearchDone(const SearchDone& done);
    void OnToneDone(SearchTag tag, const ToneSearchResult& result);

    // ISearchSink: on the worker thread; each posts an event.
    void PostInputInfo(const InputInfo& info) override;
    void PostSampleStatus(const SampleStatus& status) override;
    void PostProgress(SearchTag tag, std::uint64_t position) override;
    void PostBlockLevel(SearchTag tag, std::uint64_t position, float peak) override;
    void PostEvent(const SearchEvent& event) override;
    void PostDone(const SearchDone& done) override;
    void PostToneDone(SearchTag tag, const ToneSearchResult& result) override;

    CResultModel& m_results;
    std::uint64_t m_lastRun = 0;  // serial of the last run begun
    QString m_lastInput;
    std::unique_ptr<Run> m_run;  // the running run, none when idle
    // The worker; declared last so it is gone before what it uses.
    std::unique_ptr<CSearchJob> m_job;
};
