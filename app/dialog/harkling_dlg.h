#pragma once
// CHarklingDlg: Harkling's one window. It holds the sample list, the input
// path, the threshold slider, the progress bar and the result list; it starts
// and stops the sound search (a worker thread of the core) and runs the tone
// search inside its button handler.
//
// Threads: every control belongs to the dialog thread. The worker reaches
// the dialog only through this object's ISearchSink (each message becomes a
// posted event, handled in order on the dialog thread); it reads no control.
// Start Search copies the sample list and the slider's threshold into the
// search request, so the list stays editable during a search and its edits
// count for the next one. Every search has a tag; a message whose tag is not
// the running search's is dropped, so a stopped search can never touch a
// newer one.
//
// Nothing is reported in message boxes: a status line under the result list
// says what the dialog is doing and why a file was refused, and each sample
// entry shows (icon and tooltip) whether the last search learnt it.
//
// Controls carry their resource names as object names ("IDC_SAMPLE_LIST",
// "IDC_START_SEARCH", "IDOK", ...), so tests and accessibility tools find
// them.

#include "file_chooser.h"
#include "search_event.h"
#include "search_messages.h"
#include "sound_search.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;

class CHarklingDlg : public QDialog, private ISearchSink {
public:
    static constexpr int kMaxSamples = 100;

    explicit CHarklingDlg(std::unique_ptr<IFileChooser> chooser, QWidget* parent = nullptr);
    ~CHarklingDlg() override;  // stops a running search before anything goes

    // Button handlers, also reachable by clicking the buttons.
    void OnBrowse();
    void OnAddSamples();
    void OnDeleteSample();
    void OnClearList();
    void OnStartSearch();
    void OnStop();
    void OnToneSearch();
    void OnOK();
    void OnCancel();
    void OnAbout();
    void OnHelp();

    // State, for tests and the window menu.
    bool IsSearching() const { return m_nSearchTag != 0; }
    SearchTag CurrentSearchTag() const { return m_nSearchTag; }
    QString InFile() const { return m_strInFile; }
    // Match threshold the slider gives: (maximum - position) / 20.
    double Threshold() const;

    // The Enter key, the OK button, Escape, the Cancel button and the close
    // box all come here through QDialog.
    void accept() override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void OnThresholdChanged(int position);
    void SetStatus(const QString& text);
    void EndSearch();  // StopSearch, forget the search, reset the bar
    void AddResultLine(const QString& line);
    void SetProgressRangeBytes(std::uint64_t maximum);
    void SetProgressBytes(std::uint64_t position);
    void ClearSampleMarks();

    // Messages of the worker, on the dialog thread.
    void OnInputInfo(const InputInfo& info);
    void OnSearchEvent(const SearchEvent& event);
    void OnSearchProgress(const SearchProgress& progress);
    void OnSearchDone(const SearchDone& done);
    void OnSampleStatus(const SampleStatus& status);

    // ISearchSink: called on the worker thread; each posts an event.
    void PostInputInfo(const InputInfo& info) override;
    void PostSampleStatus(const SampleStatus& status) override;
    void PostProgress(SearchTag tag, std::uint64_t position) override;
    void PostEvent(const SearchEvent& event) override;
    void PostDone(const SearchDone& done) override;

    std::unique_ptr<IFileChooser> m_chooser;
    QString m_strInFile;
    QIcon m_hIcon;
    QIcon m_iconLearnt;
    QIcon m_iconRefused;

    // Controls, owned by the dialog as their Qt parent.
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnAddSamples = nullptr;
    QListWidget* m_listSamples = nullptr;
    QPushButton* m_btnDeleteSample = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnClearList = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_editInFile = nullptr;
    QLabel* m_labelInFile = nullptr;
    QSlider* m_sliderThreshold = nullptr;
    QLabel* m_labelThreshold = nullptr;
    QPushButton* m_btnStartSearch = nullptr;
    QListWidget* m_listResults = nullptr;
    QPushButton* m_btnToneSearch = nullptr;
    QPushButton* m_btnStop = nullptr;
    QLabel* m_labelStatus = nullptr;

    // Progress positions are bytes; the bar counts in bytes >> m_progressShift
    // so that a range beyond int still fits.
    int m_progressShift = 0;
    // Range of the running sound search, restored after a tone search that
    // borrowed the bar meanwhile.
    std::uint64_t m_soundProgressRange = 0;
    bool m_bBlocksBegun = false;  // the running search has left learning

    // The sound search; declared last so it is gone before anything it uses.
    std::unique_ptr<CSoundSearch> m_search;
    SearchTag m_nSearchTag = 0;      // running search, 0 when none
    QString m_strSearchFile;         // its input: Browse may change m_strInFile meanwhile
    unsigned m_nSearchResults = 0;   // result lines of the running search
    unsigned m_nSamplesRefused = 0;  // refused entries of the running search
};
