#pragma once
// CHarklingDlg: Harkling's one window. It lays out and wires the parts: the
// sample list, the input box, the threshold, the result table, the timeline
// and the progress bar, and turns button presses into runs of its search
// session (search_session.h), which owns the searches and their records.
//
// Threads: every control belongs to the dialog thread. The workers reach
// the session only through posted events, handled in order on the dialog
// thread; they read no control. Start Search copies the sample list and the
// threshold into the search request, so the list stays editable during a
// search and its edits count for the next one.
//
// Rules the user can rely on:
//  - One search at a time: while one runs, Start Search and Tone Search
//    are disabled and Stop (or Esc) ends it.
//  - Results are never cleared behind the user's back. A sound search that
//    reads its input to the end replaces the sound results of that input,
//    a tone search its tone results; results of other inputs stay, and a
//    refused or stopped search keeps what was there.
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
#include "result_export.h"
#include "result_row.h"
#include "search_session.h"
#include "undo_steps.h"
#include "sound_search.h"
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
class CRecentInputsButton;
class CResultModel;
class CResultTable;
class CSampleList;
class CSpectrogramView;
class CTimelineWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QComboBox;
class QLineEdit;
class QSlider;
class QSplitter;

class CHarklingDlg : public QDialog {
public:
    static constexpr int kMaxSamples = 100;
    static constexpr int kThresholdSteps = 20;  // the slider counts twentieths
    static constexpr int kThresholdStart = 14;  // 0.70
    static constexpr int kThresholdLowest = 1;  // 0.05

    // Without `questions` the dialog asks in Qt message boxes.
    explicit CHarklingDlg(std::unique_ptr<IFileChooser> chooser, std::unique_ptr<IUserQuestions> questions = nullptr,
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
    // The accepted finds as annotations (Audacity labels, Raven table).
    void OnExportReview();
    void OnClearResults();  // asks first
    void OnOK();
    void OnCancel();
    void OnAbout();
    void OnUndo();  // Ctrl+Z: the last removal of samples or finds
    void OnHelp();
    // The timeline: the current find's neighbourhood (Z in the table), or
    // the whole input again (W).
    void OnZoomToFind();
    void OnWholeInput();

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
    bool IsSearching() const { return m_session->IsRunning(); }
    SearchTag CurrentSearchTag() const { return m_session->SoundTag(); }
    CSearchSession& Session() { return *m_session; }
    QString InFile() const;  // the input box's path
    // Match threshold the slider gives, in twentieths: 0.0 .. 1.0.
    double Threshold() const;
    // The channel searched in the input and the samples alike (the
    // command line's --channel); changing it checks the samples again.
    ChannelChoice Channel() const;
    SoundMatcherKind Matcher() const;  // the choice beside the slider
    // The sound search Start Search would run over `input`: the sample
    // list, thresholds, matcher, channel and overlap choice, on one match
    // thread per core.
    SoundSearchRequest RequestFor(const QString& input) const;
    void SetChannel(const ChannelChoice& channel);
    CResultModel& Results() { return *m_results; }

    // OK, Cancel, Ctrl+Q and the close box all come here through QDialog.
    void accept() override;
    void reject() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateShortcuts();
    void ConnectSession();
    void NoteSamplesForUndo(const QString& what);
    void UpdateButtons();
    void OnThresholdChanged(int value);
    void OnChannelChanged();
    // Checks list entry `entry` as the next search would learn it.
    void CheckListedSample(int entry);
    void SetStatus(const QString& text);
    bool MayClose();  // asks about unexported results; false: stay
    // The input a new search may read, or "" with the reason in the status
    // line (a search runs, or the box is empty).
    QString InputForNewSearch();
    void NoteInputFolder(const QString& path);
    // Says what the input file is (tooltip of the box and the status line).
    void DescribeInput(const QString& path);
    bool SamplesListed();  // false, with the reason in the status line
    // False when the samples would hold too much memory and the user does
    // not want them learnt anyway.
    bool SampleMemoryAccepted();
    void NoteRecentInput(const QString& path);
    void OfferTuning(const TuneTable& table, const std::vector<RecordedPattern>& patterns);
    void OnSampleLearnt(const SampleStatus& status);
    void OnRunEnded();
    void OnListenKey(int row, bool sampleItself);  // Space toggles
    void OnListenToFind(int row);
    void FollowPlayback(const ResultRow& find);  // the playhead, while the find plays
    void OnVerdict(int row, Verdict verdict);
    void OnDeleteFinds();  // the selected ones; Ctrl+Z brings them back
    bool WriteExport(const QString& path, OutputFormat format, const std::vector<ExportGroup>& groups,
                     const QString& what);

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
    QCheckBox* m_checkKeepOverlaps = nullptr;
    QComboBox* m_comboToneProfile = nullptr;  // item data: ToneProfile
    QLabel* m_labelToneCodes = nullptr;
    QLineEdit* m_editToneCodes = nullptr;
    QLabel* m_labelInFile = nullptr;
    CInputBox* m_editInFile = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    CRecentInputsButton* m_btnRecent = nullptr;  // recent inputs, chosen into the box
    CResultTable* m_tableResults = nullptr;
    CTimelineWidget* m_timeline = nullptr;
    CSpectrogramView* m_spectrogram = nullptr;
    QLabel* m_labelStatus = nullptr;
    CByteProgressBar* m_progress = nullptr;
    QPushButton* m_btnStartSearch = nullptr;
    QPushButton* m_btnToneSearch = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnTune = nullptr;
    QPushButton* m_btnExportReview = nullptr;
    QCheckBox* m_checkRejected = nullptr;
    QPushButton* m_btnClearResults = nullptr;
    QLabel* m_labelFilter = nullptr;
    QComboBox* m_comboFilter = nullptr;
    QLabel* m_labelReviewKeys = nullptr;
    QPushButton* m_btnZoomFind = nullptr;
    QPushButton* m_btnWholeInput = nullptr;
    // Sample list | threshold, input, review row and table | timeline | spectrogram.
    QSplitter* m_splitter = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;

    std::unique_ptr<CFindPlayer> m_player;
    CUndoSteps m_undo;

    // The searches; declared last so they are gone before anything they use.
    std::unique_ptr<CSearchSession> m_session;
};
