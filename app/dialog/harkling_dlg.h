#pragma once
// CHarklingDlg: Harkling's one window. It wires the parts together: the
// sample list, the input box, the threshold, the result table and the
// progress bar; it starts and stops the sound search (a worker of the core)
// and the tone search (another worker of the core).
//
// Threads: every control belongs to the dialog thread. The workers reach
// the dialog only through posted events (search_event.h), handled in order
// on the dialog thread; they read no control. Start Search copies the
// sample list and the threshold into the search request, so the list stays
// editable during a search and its edits count for the next one. Every
// search has a tag; a message whose tag is not the running search's is
// dropped, so a stopped search can never touch a newer one.
//
// Rules the user can rely on:
//  - One search at a time: while one runs, Start Search and Tone Search
//    are disabled and Stop (or Esc) ends it.
//  - Results are never cleared behind the user's back. Start Search
//    replaces the sound results of the input it searches, Tone Search the
//    tone results of its input; results of other inputs stay.
//  - Enter never closes the window; Esc only stops a search. Closing (OK,
//    Cancel, the close box, Ctrl+Q) asks first while results not yet
//    exported would be lost.
//  - The search reads the input the box shows when it starts.
//
// Nothing is reported in message boxes: a status line under the results
// says what the dialog is doing and why a file was refused; each sample
// shows beside it whether it can be learnt.
//
// Controls carry their resource names as object names ("IDC_SAMPLE_LIST",
// "IDC_START_SEARCH", "IDOK", ...), so tests and accessibility tools find
// them.

#include "audio_output.h"
#include "dialog_settings.h"
#include "file_chooser.h"
#include "search_event.h"
#include "score_record.h"
#include "search_messages.h"
#include "sound_search.h"
#include "tone_search_job.h"
#include "tuning.h"
#include "user_questions.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CByteProgressBar;
class CFindPlayer;
class CInputBox;
class CResultModel;
class CResultTable;
class CSampleList;
class CTimelineWidget;
class QLabel;
class QPushButton;
class QComboBox;
class QSlider;

class CHarklingDlg : public QDialog, private ISearchSink {
public:
    static constexpr int kMaxSamples = 100;
    static constexpr int kThresholdSteps = 20;      // the slider counts twentieths
    static constexpr int kThresholdStart = 14;      // 0.70

    // Without `questions` the dialog asks in Qt message boxes.
    explicit CHarklingDlg(std::unique_ptr<IFileChooser> chooser,
                          std::unique_ptr<IUserQuestions> questions = nullptr,
                          QWidget* parent = nullptr);
    ~CHarklingDlg() override;  // stops running searches before anything goes

    // Button handlers, also reachable by clicking the buttons.
    void OnBrowse();
    void OnAddSamples();
    void OnDeleteSample();
    void OnClearList();
    void OnStartSearch();
    void OnStop();
    void OnToneSearch();
    // Asks for an annotation file of the input, runs one search that
    // records scores, shows precision and recall at every threshold and
    // offers to give each sample its best threshold (the list's column).
    void OnTune();
    void OnExport();
    void OnOK();
    void OnCancel();
    void OnAbout();
    void OnHelp();

    // Adds sample files as Add Samples and a drop do: each checked, exact
    // duplicates and entries beyond the hundredth refused (status line).
    void AddSampleFiles(const QStringList& paths);

    // Listening goes through `output` from now on (the program's default
    // is the Qt Multimedia device; tests give a fake).
    void SetAudioOutput(std::unique_ptr<IAudioOutput> output);
    bool IsListening() const;

    // What the dialog remembers between runs. Applying re-adds (and so
    // re-checks) the samples; the app reads and writes the QSettings.
    DialogSettings CurrentSettings() const;
    void ApplySettings(const DialogSettings& settings);

    // State, for tests and the window menu.
    bool IsSearching() const { return m_nSearchTag != 0 || m_nToneTag != 0; }
    bool IsSoundSearching() const { return m_nSearchTag != 0; }
    SearchTag CurrentSearchTag() const { return m_nSearchTag; }
    QString InFile() const;  // the input box's path
    // Match threshold the slider gives, in twentieths: 0.0 .. 1.0.
    double Threshold() const;
    // The channel searched in the input and the samples alike (the
    // command line's --channel); changing it checks the samples again.
    ChannelChoice Channel() const;
    SoundMatcherKind Matcher() const;  // the choice beside the slider
    void SetChannel(const ChannelChoice& channel);
    CResultModel& Results() { return *m_results; }

    // OK, Cancel, Ctrl+Q and the close box all come here through QDialog.
    void accept() override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateShortcuts();
    void UpdateButtons();
    void OnThresholdChanged(int value);
    void OnChannelChanged();
    // Checks list entry `entry` as the next search would learn it.
    void CheckListedSample(int entry);
    void SetStatus(const QString& text);
    bool MayClose();         // asks about unexported results; false: stay
    // The input a new search may read, or "" with the reason in the status
    // line (a search runs, or the box is empty).
    QString InputForNewSearch();
    void StopSearches();     // both workers, joined
    void EndSoundSearch();   // StopSearch, forget the search, reset the bar
    void NoteInputFolder(const QString& path);
    // Says what the input file is (tooltip of the box and the status line).
    void DescribeInput(const QString& path);
    // The sound search of `input` with the sample list and thresholds.
    SoundSearchRequest RequestFor(const QString& input) const;
    bool BeginSoundSearch(const QString& input);  // false: no input or samples
    void FinishTuning(const CScoreRecord& record);
    void OnListenKey(int row, bool sampleItself);  // Space toggles
    void OnListenToFind(int row);

    // Messages of the workers, on the dialog thread.
    void OnInputInfo(const InputInfo& info);
    void OnSearchEvent(const SearchEvent& event);
    void OnSearchProgress(const SearchProgress& progress);
    void OnSearchDone(const SearchDone& done);
    void OnSampleStatus(const SampleStatus& status);
    void OnBlockLevel(const BlockLevel& level);
    void OnToneProgress(const ToneProgressMessage& progress);
    void OnToneDone(const ToneDoneMessage& done);

    // ISearchSink: called on the worker thread; each posts an event.
    void PostInputInfo(const InputInfo& info) override;
    void PostSampleStatus(const SampleStatus& status) override;
    void PostProgress(SearchTag tag, std::uint64_t position) override;
    void PostBlockLevel(SearchTag tag, std::uint64_t position, float peak) override;
    void PostEvent(const SearchEvent& event) override;
    void PostDone(const SearchDone& done) override;

    std::unique_ptr<IFileChooser> m_chooser;
    std::unique_ptr<IUserQuestions> m_questions;
    QIcon m_hIcon;
    QString m_lastInputFolder;
    QString m_lastSampleFolder;
    QString m_lastExportFolder;

    // Owned by the dialog as their Qt parent.
    CResultModel* m_results = nullptr;
    QPushButton* m_btnAddSamples = nullptr;
    QPushButton* m_btnDeleteSample = nullptr;
    QPushButton* m_btnClearList = nullptr;
    CSampleList* m_listSamples = nullptr;
    QLabel* m_labelThreshold = nullptr;
    QSlider* m_sliderThreshold = nullptr;
    QComboBox* m_comboMatcher = nullptr;  // envelope (0) or spectral (1)
    QComboBox* m_comboChannel = nullptr;  // item data: the channel's text, "0" .. "mix"
    QLabel* m_labelInFile = nullptr;
    CInputBox* m_editInFile = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    CResultTable* m_tableResults = nullptr;
    CTimelineWidget* m_timeline = nullptr;
    QLabel* m_labelStatus = nullptr;
    CByteProgressBar* m_progress = nullptr;
    QPushButton* m_btnStartSearch = nullptr;
    QPushButton* m_btnToneSearch = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnTune = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;

    std::unique_ptr<CFindPlayer> m_player;

    // The searches; declared last so they are gone before anything they use.
    std::unique_ptr<CSoundSearch> m_search;
    SearchTag m_nSearchTag = 0;      // running sound search, 0 when none
    QString m_strSearchFile;         // input of the running (or last) search
    unsigned m_nSearchResults = 0;   // finds of the running search
    unsigned m_nSamplesRefused = 0;  // refused entries of the running search
    bool m_bBlocksBegun = false;     // the running search has left learning
    std::unique_ptr<CScoreRecord> m_tuneRecord;  // set while Tune... records
    std::vector<Annotation> m_tuneTruth;
    std::unique_ptr<CToneSearchJob> m_toneJob;
    ToneSearchTag m_nToneTag = 0;    // running tone search, 0 when none
    QString m_strToneFile;
};
