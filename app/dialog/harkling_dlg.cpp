/*
 * Builds the main window and turns user actions into work for the search session, the result
 * model, the file chooser, the user questions and the find player. CreateControls makes the
 * widgets, CreateShortcuts the keys, and ConnectSession wires the session's reports before the
 * first audio output is set. The session fills m_results, and the table, timeline and buttons
 * follow it through model signals. Handlers check their preconditions and say in the status line
 * why they did nothing; deletions of samples and finds push closures that Ctrl+Z replays. Closing
 * asks first when finds are unexported and stops the session before the dialog ends.
 */
#include "harkling_dlg.h"

#include "about_dlg.h"
#include "app_icons.h"
#include "byte_progress_bar.h"
#include "find_player.h"
#include "input_box.h"
#include "result_export.h"
#include "result_line.h"
#include "result_model.h"
#include "result_table.h"
#include "recent_inputs_button.h"
#include "recording_description.h"
#include "sample_check.h"
#include "sample_list.h"
#include "spectrogram_view.h"
#include "matcher_memory.h"
#include "timeline_widget.h"
#include "tone_codes.h"
#include "tune_dlg.h"
#include "tone_search.h"

#include <QAction>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSplitter>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

// Channels the choice lists by number (more are kept when settings ask).
constexpr int kListedChannels = 8;
// Frames per block of both searches: one level of the overview each.
constexpr int kBlockFrames = 8192;

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// QFileInfo::absolutePath gives the containing folder made absolute, so a bare file name yields
// the working folder.
QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

// A null questions object is replaced by CQtUserQuestions, so m_questions is never null; the
// chooser is taken as given.
CHarklingDlg::CHarklingDlg(std::unique_ptr<IFileChooser> chooser, std::unique_ptr<IUserQuestions> questions,
                           QWidget* parent)
    : QDialog(parent), m_chooser(std::move(chooser)),
      m_questions(questions ? std::move(questions) : std::make_unique<CQtUserQuestions>()), m_hIcon(makeAppIcon())
{
    setObjectName(QStringLiteral("IDD_HARKLING_DIALOG"));
    setWindowTitle(QStringLiteral("Harkling"));
    setWindowIcon(m_hIcon);
    // Caption, window menu, maximise and close box; resizable.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    // Made before the controls, because the table and the timeline are built on a reference to it.
    m_results = new CResultModel(this);
    CreateControls();
    CreateShortcuts();
    // Made after the controls, because ConnectSession wires its signals to m_progress and
    // m_timeline, which must exist by then.
    m_session = std::make_unique<CSearchSession>(*m_results);
    ConnectSession();
    // The player is made only through SetAudioOutput, which sets the output's onFinished hook
    // first.
    SetAudioOutput(std::make_unique<CQtAudioOutput>());

    SetStatus(QStringLiteral("Add samples, choose an input, then press Start Search (F5)."));
    UpdateButtons();
    m_btnAddSamples->setFocus(Qt::OtherFocusReason);
}

CHarklingDlg::~CHarklingDlg()
{
    // The workers report to the session, which reports here: it must be
    // gone before any of the dialog is.
    m_session.reset();
    // The output's onFinished hook writes to the status label, so the player goes while the label
    // still exists.
    m_player.reset();
}

void CHarklingDlg::CreateControls()
{
    // Enter must never press a button behind the user's back: no button is
    // a default button, and Enter on a focused one does nothing.
    auto button = [this](const char* name, const QString& caption) {
        // Parented to the dialog, which deletes it; the layouts built below only place it.
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };

    // Created in the order the layout shows them: Qt's tab order follows.
    m_btnAddSamples = button("IDC_ADD_SAMPLES", QStringLiteral("&Add Samples..."));
    // Its handler does nothing when no entry is selected.
    m_btnDeleteSample = button("IDC_DELETE_SAMPLE", QStringLiteral("&Delete Sample"));
    m_btnClearList = button("IDC_CLEAR_LIST", QStringLiteral("C&lear List"));
    // Emits filesDropped for files dragged onto it, wired to AddSampleFiles below.
    m_listSamples = new CSampleList(this);
    m_listSamples->setObjectName(QStringLiteral("IDC_SAMPLE_LIST"));

    m_labelThreshold = new QLabel(this);
    m_labelThreshold->setObjectName(QStringLiteral("IDC_THRESHOLD_TEXT"));
    m_sliderThreshold = new QSlider(Qt::Horizontal, this);
    m_sliderThreshold->setObjectName(QStringLiteral("IDC_THRESHOLD"));
    // Twentieths of the match threshold: to the right asks for a closer
    // match, and the groove fills up to the handle.
    // From 0.05: a threshold of 0 takes every block of the input for a find.
    m_sliderThreshold->setRange(kThresholdLowest, kThresholdSteps);
    // The label's text is filled by OnThresholdChanged at the end of CreateControls, since this
    // change comes before the connection exists.
    m_sliderThreshold->setValue(kThresholdStart);
    m_sliderThreshold->setTickPosition(QSlider::TicksBelow);
    m_sliderThreshold->setTickInterval(1);
    // PageUp and PageDown move two steps, a tenth of the threshold when there are twenty steps.
    m_sliderThreshold->setPageStep(2);
    m_sliderThreshold->setToolTip(QStringLiteral("Higher asks for a closer match: fewer, surer finds"));
    // The label's &t mnemonic, set in OnThresholdChanged, moves focus to the slider.
    m_labelThreshold->setBuddy(m_sliderThreshold);
    m_comboMatcher = new QComboBox(this);
    m_comboMatcher->setObjectName(QStringLiteral("IDC_MATCHER"));
    QStringList matcherTips;
    // Each item carries its kind's int as data, which Matcher() casts back, so the items' order is
    // free.
    for (SoundMatcherKind kind : MatcherKinds()) {
        m_comboMatcher->addItem(QString::fromUtf8(MatcherLabel(kind)), int(kind));
        matcherTips << QString::fromUtf8(MatcherLabel(kind)) + QStringLiteral(": ") +
                           QString::fromUtf8(MatcherDescription(kind));
    }
    // One tooltip line per matcher, its label then its description.
    m_comboMatcher->setToolTip(matcherTips.join(QLatin1Char('\n')));
    m_comboChannel = new QComboBox(this);
    m_comboChannel->setObjectName(QStringLiteral("IDC_CHANNEL"));
    // Each item's data is the channel's text as ParseChannelChoice reads it, so Channel() and
    // SetChannel() go by that text rather than by index.
    for (int channel = 0; channel < kListedChannels; ++channel) {
        const QString name = channel == 0   ? QStringLiteral("Channel 0 (first, left)")
                             : channel == 1 ? QStringLiteral("Channel 1 (second, right)")
                                            : QStringLiteral("Channel %1").arg(channel);
        m_comboChannel->addItem(name, QString::number(channel));
    }
    // The mix stays the last item; SetChannel inserts unlisted channels just before it.
    m_comboChannel->addItem(QStringLiteral("Mix of all channels"), QStringLiteral("mix"));
    m_comboChannel->setToolTip(
        QStringLiteral("The channel searched, in the input and the samples alike (harkling-cli --channel).\n"
                       "A mono file is heard as it is; a file without the chosen channel is refused."));
    // Enabled only for matchers other than the envelope one, as UpdateButtons decides.
    m_checkKeepOverlaps = new QCheckBox(QStringLiteral("Keep overlappin&g finds"), this);
    m_checkKeepOverlaps->setObjectName(QStringLiteral("IDC_KEEP_OVERLAPS"));
    m_checkKeepOverlaps->setToolTip(
        QStringLiteral("Spectral and landmark matchers: keep the finds of different samples that overlap by half "
                       "the shorter\n(harkling-cli --keep-overlaps); unticked, only the higher-scored one stays"));

    m_labelInFile = new QLabel(QStringLiteral("&Input file"), this);
    m_labelInFile->setObjectName(QStringLiteral("IDC_IN_FILE_LABEL"));
    // Emits fileDropped for a file dragged onto it; its Path() is what InFile() hands the
    // searches.
    m_editInFile = new CInputBox(this);
    m_editInFile->setObjectName(QStringLiteral("IDC_IN_FILE"));
    m_labelInFile->setBuddy(m_editInFile);
    m_btnBrowse = button("IDC_BROWSE", QStringLiteral("&Browse..."));
    // Made directly rather than through button(), so its auto-default is switched off here.
    m_btnRecent = new CRecentInputsButton(QStringLiteral("Rece&nt"), this);
    m_btnRecent->setObjectName(QStringLiteral("IDC_RECENT_INPUTS"));
    m_btnRecent->setAutoDefault(false);

    m_labelFilter = new QLabel(QStringLiteral("S&how"), this);
    // Each item's data is a ReviewFilter as int, cast back in the currentIndexChanged lambda
    // below.
    m_comboFilter = new QComboBox(this);
    m_comboFilter->setObjectName(QStringLiteral("IDC_REVIEW_FILTER"));
    m_comboFilter->addItem(QStringLiteral("All finds"), int(ReviewFilter::All));
    m_comboFilter->addItem(QStringLiteral("Unreviewed"), int(ReviewFilter::Unreviewed));
    m_comboFilter->addItem(QStringLiteral("Accepted"), int(ReviewFilter::Accepted));
    m_comboFilter->addItem(QStringLiteral("Rejected"), int(ReviewFilter::Rejected));
    m_labelFilter->setBuddy(m_comboFilter);
    m_labelReviewKeys = new QLabel(QStringLiteral("Review: A accepts, R rejects (then the next find), U undecides, "
                                                  "Delete removes, Space listens, Z zooms, W shows all"),
                                   this);
    // Clipped rather than widening the window.
    m_labelReviewKeys->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_btnZoomFind = button("IDC_ZOOM_FIND", QStringLiteral("&Zoom to Find"));
    m_btnZoomFind->setToolTip(QStringLiteral("The timeline shows the selected find's neighbourhood (Z)"));
    m_btnWholeInput = button("IDC_WHOLE_INPUT", QStringLiteral("&Whole Input"));
    m_btnWholeInput->setToolTip(QStringLiteral("The timeline shows the whole input again (W)"));
    m_btnClearResults = button("IDC_CLEAR_RESULTS", QStringLiteral("Clea&r Results"));
    // Built on the same model as the timeline, so both show the same rows.
    m_tableResults = new CResultTable(*m_results, this);
    m_tableResults->setObjectName(QStringLiteral("IDC_RESULT_LIST"));
    m_timeline = new CTimelineWidget(*m_results, this);
    m_timeline->setObjectName(QStringLiteral("IDC_TIMELINE"));
    m_spectrogram = new CSpectrogramView(this);
    m_spectrogram->setObjectName(QStringLiteral("IDC_SPECTROGRAM"));

    m_labelStatus = new QLabel(this);
    m_labelStatus->setObjectName(QStringLiteral("IDC_STATUS"));
    // Plain text, so a file name or reason containing markup characters shows literally.
    m_labelStatus->setTextFormat(Qt::PlainText);
    // Selectable, so the user can copy a reason or path from the status line.
    m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new CByteProgressBar(this);
    m_progress->setObjectName(QStringLiteral("IDC_PROGRESS"));

    m_btnStartSearch = button("IDC_START_SEARCH", QStringLiteral("&Start Search"));
    m_btnToneSearch = button("IDC_TONE_SEARCH", QStringLiteral("T&one Search"));
    m_comboToneProfile = new QComboBox(this);
    m_comboToneProfile->setObjectName(QStringLiteral("IDC_TONE_PROFILE"));
    // The data is the ToneProfile as int, cast back in OnToneSearch.
    m_comboToneProfile->addItem(QStringLiteral("Exact tones"), int(ToneProfile::Exact));
    m_comboToneProfile->addItem(QStringLiteral("Telephone tones"), int(ToneProfile::Telephone));
    m_comboToneProfile->setToolTip(
        QStringLiteral("Exact tones: the tone detector as designed, lenient with short and off-frequency tones\n"
                       "Telephone tones: the receiver norms of telephone exchanges; for call recordings, "
                       "deaf to speech and music"));
    m_labelToneCodes = new QLabel(QStringLiteral("Cod&es"), this);
    m_editToneCodes = new QLineEdit(this);
    m_editToneCodes->setObjectName(QStringLiteral("IDC_TONE_CODES"));
    // The placeholder shows the code used when the box is left empty.
    m_editToneCodes->setPlaceholderText(QString::fromLatin1(kDefaultToneCode));
    // The validator keeps typing within kToneCodesPattern; OnToneSearch still parses the whole
    // entry and refuses what ParseToneCodes calls a problem.
    m_editToneCodes->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kToneCodesPattern)), m_editToneCodes));
    m_editToneCodes->setToolTip(
        QStringLiteral("The codes Tone Search reports: keys 0-9 * # A-D, codes apart by blanks or commas.\n"
                       "Empty: %1.")
            .arg(QString::fromLatin1(kDefaultToneCode)));
    // Wide enough for about sixteen digits, so the codes do not take the row's room.
    m_editToneCodes->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16);
    m_labelToneCodes->setBuddy(m_editToneCodes);
    m_btnStop = button("IDC_STOP", QStringLiteral("Sto&p"));
    m_btnExport = button("IDC_EXPORT", QStringLiteral("E&xport..."));
    m_btnTune = button("IDC_TUNE", QStringLiteral("T&une..."));
    m_btnExportReview = button("IDC_EXPORT_REVIEW", QStringLiteral("Export Re&view..."));
    m_btnExportReview->setToolTip(
        QStringLiteral("The accepted finds as annotations (Audacity labels or a Raven "
                       "table) that Tune... and harkling-cli tune --truth read"));
    m_checkRejected = new QCheckBox(QStringLiteral("Export re&jected too"), this);
    m_checkRejected->setObjectName(QStringLiteral("IDC_EXPORT_REJECTED"));
    m_checkRejected->setToolTip(QStringLiteral("Export... leaves rejected finds out unless this is ticked"));
    m_btnTune->setToolTip(QStringLiteral("Score every threshold against an annotation file of this input"));
    // Reaches accept() through OnOK, which first asks MayClose.
    m_btnOk = button("IDOK", QStringLiteral("O&K"));
    m_btnCancel = button("IDCANCEL", QStringLiteral("&Cancel"));

    // Layout: samples on top, then threshold and input, the results (which
    // take what room the window gives), the status, the bar, the buttons.
    auto* sampleButtons = new QVBoxLayout;
    sampleButtons->addWidget(m_btnAddSamples);
    sampleButtons->addWidget(m_btnDeleteSample);
    sampleButtons->addWidget(m_btnClearList);
    // The stretch keeps the three sample buttons at the top of their column.
    sampleButtons->addStretch(1);
    auto* samples = new QHBoxLayout;
    samples->addLayout(sampleButtons);
    // The list takes all width beside the buttons.
    samples->addWidget(m_listSamples, 1);

    auto* threshold = new QHBoxLayout;
    threshold->addWidget(m_labelThreshold);
    // The slider takes whatever width the matcher, channel and checkbox leave.
    threshold->addWidget(m_sliderThreshold, 1);
    threshold->addWidget(m_comboMatcher);
    threshold->addWidget(m_comboChannel);
    threshold->addWidget(m_checkKeepOverlaps);

    auto* input = new QHBoxLayout;
    input->addWidget(m_labelInFile);
    // The input box takes the width beside its label and buttons.
    input->addWidget(m_editInFile, 1);
    input->addWidget(m_btnBrowse);
    input->addWidget(m_btnRecent);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnStartSearch);
    buttons->addWidget(m_btnToneSearch);
    buttons->addWidget(m_comboToneProfile);
    buttons->addWidget(m_labelToneCodes);
    buttons->addWidget(m_editToneCodes);
    buttons->addWidget(m_btnStop);
    buttons->addWidget(m_btnExport);
    buttons->addWidget(m_btnTune);
    buttons->addWidget(m_btnExportReview);
    buttons->addWidget(m_checkRejected);
    // The stretch pushes OK and Cancel to the right end of the row.
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);

    // The sample list, the results, the timeline and the spectrogram share
    // the height as the splitters between them say (kept in the settings).
    auto* samplesPane = new QWidget(this);
    // No margins, so the pane's contents line up with the other splitter panes.
    samples->setContentsMargins(0, 0, 0, 0);
    samplesPane->setLayout(samples);
    auto* resultsPane = new QWidget(this);
    // The results pane holds the threshold row, the input row, the review row and the table.
    auto* results = new QVBoxLayout(resultsPane);
    results->setContentsMargins(0, 0, 0, 0);
    results->addLayout(threshold);
    results->addLayout(input);
    auto* review = new QHBoxLayout;
    review->addWidget(m_labelFilter);
    review->addWidget(m_comboFilter);
    // The key help takes the leftover width and, with its Ignored policy, is clipped instead of
    // widening the window.
    review->addWidget(m_labelReviewKeys, 1);
    review->addWidget(m_btnZoomFind);
    review->addWidget(m_btnWholeInput);
    review->addWidget(m_btnClearResults);
    results->addLayout(review);
    results->addWidget(m_tableResults, 1);
    // Four panes top to bottom: samples, results, timeline and spectrogram.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("IDC_SPLITTER"));
    // No pane can be dragged shut.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(samplesPane);
    m_splitter->addWidget(resultsPane);
    m_splitter->addWidget(m_timeline);
    m_splitter->addWidget(m_spectrogram);
    // First shares, in lines (the splitter scales them to its height): the
    // table gets the most, the timeline room for its bands and marks.
    const int line = fontMetrics().height();
    // In lines: with a 15 px line the panes start at 105, 240, 105 and 150 px before the splitter
    // scales them to its height.
    m_splitter->setSizes({line * 7, line * 16, line * 7, line * 10});
    // Extra height on resizing goes 1:3:1:2 to the sample list, the results, the timeline and the
    // spectrogram.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setStretchFactor(3, 2);

    // The splitter takes the window's spare height; status, bar and buttons keep their own.
    auto* page = new QVBoxLayout(this);
    page->addWidget(m_splitter, 1);
    page->addWidget(m_labelStatus);
    page->addWidget(m_progress);
    page->addLayout(buttons);

    // Tab order as the window reads, top to bottom, left to right (the
    // panes would otherwise put their controls after the others).
    QWidget* const order[] = {m_btnAddSamples,   m_btnDeleteSample, m_btnClearList,     m_listSamples,
                              m_sliderThreshold, m_comboMatcher,    m_comboChannel,     m_checkKeepOverlaps,
                              m_editInFile,      m_btnBrowse,       m_btnRecent,        m_comboFilter,
                              m_btnZoomFind,     m_btnWholeInput,   m_btnClearResults,  m_tableResults,
                              m_btnStartSearch,  m_btnToneSearch,   m_comboToneProfile, m_editToneCodes,
                              m_btnStop,         m_btnExport,       m_btnTune,          m_btnExportReview,
                              m_checkRejected,   m_btnOk,           m_btnCancel};
    // setTabOrder is chained pairwise: each widget's successor is the next in the array.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // At least six lines of samples and eight of results stay visible.
    m_listSamples->setMinimumHeight(m_listSamples->fontMetrics().height() * 6);
    m_tableResults->setMinimumHeight(m_tableResults->fontMetrics().height() * 8);
    // A first size of 130 average x widths by 44 lines; a geometry restored in ApplySettings
    // replaces it.
    resize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 130, fontMetrics().height() * 44);

    // OK and Cancel go through OnOK and OnCancel to accept and reject, where MayClose can keep the
    // dialog open.
    connect(m_btnOk, &QPushButton::clicked, this, &CHarklingDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CHarklingDlg::OnCancel);
    connect(m_btnAddSamples, &QPushButton::clicked, this, &CHarklingDlg::OnAddSamples);
    connect(m_btnDeleteSample, &QPushButton::clicked, this, &CHarklingDlg::OnDeleteSample);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CHarklingDlg::OnBrowse);
    connect(m_btnClearList, &QPushButton::clicked, this, &CHarklingDlg::OnClearList);
    connect(m_btnStartSearch, &QPushButton::clicked, this, &CHarklingDlg::OnStartSearch);
    connect(m_btnToneSearch, &QPushButton::clicked, this, &CHarklingDlg::OnToneSearch);
    connect(m_btnStop, &QPushButton::clicked, this, &CHarklingDlg::OnStop);
    connect(m_btnExport, &QPushButton::clicked, this, &CHarklingDlg::OnExport);
    connect(m_btnTune, &QPushButton::clicked, this, &CHarklingDlg::OnTune);
    // The recent-inputs button reports through the same status line as everything else.
    connect(m_btnRecent, &CRecentInputsButton::statusText, this, &CHarklingDlg::SetStatus);
    // A recent input fills the box and updates the input folder and the description.
    connect(m_btnRecent, &CRecentInputsButton::inputChosen, this, [this](const QString& path) {
        m_editInFile->setText(path);
        NoteInputFolder(path);
        DescribeInput(path);
    });
    connect(m_btnZoomFind, &QPushButton::clicked, this, &CHarklingDlg::OnZoomToFind);
    connect(m_btnWholeInput, &QPushButton::clicked, this, &CHarklingDlg::OnWholeInput);
    // The table's Z and W keys reach the same handlers as the buttons.
    connect(m_tableResults, &CResultTable::zoomKey, this, &CHarklingDlg::OnZoomToFind);
    connect(m_tableResults, &CResultTable::wholeInputKey, this, &CHarklingDlg::OnWholeInput);
    // A matcher change only alters whether the keep-overlaps box is enabled.
    connect(m_comboMatcher, &QComboBox::currentIndexChanged, this, &CHarklingDlg::UpdateButtons);
    connect(m_sliderThreshold, &QSlider::valueChanged, this, &CHarklingDlg::OnThresholdChanged);
    // A channel change rechecks every listed sample on the new channel.
    connect(m_comboChannel, &QComboBox::currentIndexChanged, this, &CHarklingDlg::OnChannelChanged);
    connect(m_listSamples, &CSampleList::filesDropped, this, &CHarklingDlg::AddSampleFiles);
    // A dropped file goes into the recent list by absolute path, as Browse does.
    connect(m_editInFile, &CInputBox::fileDropped, this, [this](const QString& path) {
        NoteInputFolder(path);
        NoteRecentInput(AbsolutePath(path));
        DescribeInput(path);
    });
    // A typed path is described once editing finishes, not on each keystroke.
    connect(m_editInFile, &QLineEdit::editingFinished, this, [this] { DescribeInput(InFile()); });
    // A selected row shows its mark; a clicked mark selects its row.
    connect(m_tableResults, &CResultTable::currentFindChanged, m_timeline, &CTimelineWidget::SelectFind);
    // Row -1 means no current find, and any row outside the model clears the spectrogram instead
    // of reading past the end.
    connect(m_tableResults, &CResultTable::currentFindChanged, this, [this](int row) {
        m_spectrogram->ShowFind(row >= 0 && row < m_results->rowCount() ? &m_results->Row(row) : nullptr);
    });
    // Selecting the row emits currentFindChanged, which moves the timeline's mark and the
    // spectrogram in turn.
    connect(m_timeline, &CTimelineWidget::findClicked, m_tableResults, &CResultTable::SelectRow);
    connect(m_tableResults, &CResultTable::listenKey, this, &CHarklingDlg::OnListenKey);
    connect(m_tableResults, &CResultTable::listenToFind, this, &CHarklingDlg::OnListenToFind);
    connect(m_tableResults, &CResultTable::verdictKey, this, &CHarklingDlg::OnVerdict);
    connect(m_tableResults, &CResultTable::deleteKey, this, &CHarklingDlg::OnDeleteFinds);
    // Filtering changes only what the table shows; the model keeps every row.
    connect(m_comboFilter, &QComboBox::currentIndexChanged, this,
            [this] { m_tableResults->SetFilter(ReviewFilter(m_comboFilter->currentData().toInt())); });
    connect(m_btnExportReview, &QPushButton::clicked, this, &CHarklingDlg::OnExportReview);
    connect(m_btnClearResults, &QPushButton::clicked, this, &CHarklingDlg::OnClearResults);
    // Any model change re-evaluates the buttons, so Export, Clear Results and Export Review follow
    // the rows and their verdicts.
    connect(m_results, &QAbstractItemModel::rowsRemoved, this, &CHarklingDlg::UpdateButtons);
    connect(m_results, &QAbstractItemModel::dataChanged, this, &CHarklingDlg::UpdateButtons);
    connect(m_results, &QAbstractItemModel::rowsInserted, this, &CHarklingDlg::UpdateButtons);
    connect(m_results, &QAbstractItemModel::modelReset, this, &CHarklingDlg::UpdateButtons);
    // Called once by hand because the slider's value was set before valueChanged was connected,
    // which would leave the label empty.
    OnThresholdChanged(m_sliderThreshold->value());
}

void CHarklingDlg::CreateShortcuts()
{
    // Each shortcut is a QAction added to its owner; the context says whether the keys work
    // anywhere in the window or only while the owner has focus.
    auto shortcut = [this](const QKeySequence& keys, Qt::ShortcutContext context, QWidget* owner, auto handler) {
        auto* action = new QAction(owner);
        action->setShortcut(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, handler);
        owner->addAction(action);
        return action;
    };
    shortcut(QKeySequence::HelpContents, Qt::WindowShortcut, this, &CHarklingDlg::OnHelp);
    shortcut(QKeySequence(Qt::Key_F5), Qt::WindowShortcut, this, &CHarklingDlg::OnStartSearch);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut, this, &CHarklingDlg::OnBrowse);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), Qt::WindowShortcut, this, &CHarklingDlg::OnCancel);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), Qt::WindowShortcut, this, &CHarklingDlg::OnExport);
    // Delete works only while the sample list has focus, so Delete in the results table reaches
    // its own deleteKey signal instead.
    shortcut(QKeySequence::Delete, Qt::WidgetShortcut, m_listSamples, &CHarklingDlg::OnDeleteSample);
    // Ctrl+Z replays the latest entry pushed on m_undo, by sample or find deletions.
    shortcut(QKeySequence::Undo, Qt::WindowShortcut, this, &CHarklingDlg::OnUndo);
}

void CHarklingDlg::ConnectSession()
{
    CSearchSession& session = *m_session;
    connect(&session, &CSearchSession::statusChanged, this, &CHarklingDlg::SetStatus);
    connect(&session, &CSearchSession::runStarted, this, &CHarklingDlg::UpdateButtons);
    connect(&session, &CSearchSession::runEnded, this, &CHarklingDlg::OnRunEnded);
    // Progress in bytes or frames; the bar scales values past int itself.
    connect(&session, &CSearchSession::progressRange, m_progress, &CByteProgressBar::SetRangeBytes);
    connect(&session, &CSearchSession::progressMoved, m_progress, &CByteProgressBar::SetBytes);
    // Opening the input starts the timeline's overview, and each level read adds one block of
    // kBlockFrames frames to it.
    connect(&session, &CSearchSession::inputOpened, m_timeline, &CTimelineWidget::BeginOverview);
    connect(&session, &CSearchSession::levelRead, m_timeline, &CTimelineWidget::AddLevel);
    connect(&session, &CSearchSession::sampleLearnt, this, &CHarklingDlg::OnSampleLearnt);
    connect(&session, &CSearchSession::tuningFinished, this, &CHarklingDlg::OfferTuning);
    // The session calls this hook for a stopped run; the answer, whether to keep its finds, comes
    // from m_questions.
    session.keepStoppedFinds = [this](const QString& input, int earlier, int found) {
        return m_questions->keepStoppedFinds(this, input, earlier, found);
    };
}

void CHarklingDlg::SetAudioOutput(std::unique_ptr<IAudioOutput> output)
{
    // The old player is stopped before the assignment below destroys it.
    if (m_player) m_player->Stop();
    // Set before the output moves into the player, so `output` must not be null.
    output->onFinished = [this] { SetStatus(QStringLiteral("Finished playing.")); };
    m_player = std::make_unique<CFindPlayer>(std::move(output));
}

bool CHarklingDlg::IsListening() const { return m_player->IsPlaying(); }

void CHarklingDlg::OnListenKey(int row, bool sampleItself)
{
    // Space toggles: a second press while anything plays only stops it.
    if (m_player->IsPlaying()) {
        m_player->Stop();
        SetStatus(QStringLiteral("Stopped playing."));
        return;
    }
    // Row -1 means nothing is selected.
    if (row < 0 || row >= m_results->rowCount()) {
        SetStatus(QStringLiteral("Select a find to listen to it."));
        return;
    }
    const ResultRow& find = m_results->Row(row);
    // The status line gets whatever PlaySample or PlayFind reports, a failure included.
    SetStatus(sampleItself ? m_player->PlaySample(find) : m_player->PlayFind(find));
    // Only the find gets a playhead, since the spectrogram shows the find's span, not the sample.
    if (!sampleItself) FollowPlayback(find);
}

void CHarklingDlg::FollowPlayback(const ResultRow& find)
{
    // If Play failed, the status already says why and no playhead starts.
    if (!m_player->IsPlaying()) return;
    m_spectrogram->ShowFind(&find);
    // Starts where the clip does, the find's start less the margin held at 0: a find at 0.3 s
    // starts the playhead at 0; the lambda lets the spectrogram ask when playback has ended.
    m_spectrogram->StartPlayhead(std::max(0.0, find.StartSeconds() - CFindPlayer::kMargin),
                                 [this] { return m_player->IsPlaying(); });
}

// A double click starts playback without the stop toggle of Space, since Play stops whatever
// already plays.
void CHarklingDlg::OnListenToFind(int row)
{
    if (row >= 0 && row < m_results->rowCount()) {
        SetStatus(m_player->PlayFind(m_results->Row(row)));
        FollowPlayback(m_results->Row(row));
    }
}

DialogSettings CHarklingDlg::CurrentSettings() const
{
    DialogSettings s;
    s.inputFolder = m_lastInputFolder;
    s.sampleFolder = m_lastSampleFolder;
    s.exportFolder = m_lastExportFolder;
    s.samples = m_listSamples->Paths();
    // Kept beside the paths, one entry each: "0.55" for an own threshold, with two decimals, or ""
    // for the slider's.
    for (int i = 0; i < m_listSamples->Count(); ++i) {
        const std::optional<float> own = m_listSamples->Threshold(i);
        s.sampleThresholds << (own ? QString::number(double(*own), 'f', 2) : QString());
    }
    // The box's raw text, not InFile(), so what the user typed comes back as typed.
    s.input = m_editInFile->text();
    s.recentInputs = m_btnRecent->Paths();
    s.thresholdSteps = m_sliderThreshold->value();
    s.matcher = Matcher();
    s.keepOverlaps = m_checkKeepOverlaps->isChecked();
    s.channel = Channel();
    s.toneCodes = m_editToneCodes->text();
    s.geometry = saveGeometry();
    s.splitter = m_splitter->saveState();
    return s;
}

void CHarklingDlg::ApplySettings(const DialogSettings& s)
{
    // The list is emptied first so settings replace entries rather than add to them.
    m_listSamples->clear();
    // Before the samples, which are checked on the channel chosen.
    m_comboMatcher->setCurrentIndex(std::max(0, m_comboMatcher->findData(int(s.matcher))));
    // Set before the samples, since AddSampleFiles checks each on the current channel.
    SetChannel(s.channel);
    // AddSampleFiles makes each path absolute and drops duplicates and those past kMaxSamples, so
    // list positions may differ from the kept ones.
    if (!s.samples.isEmpty()) AddSampleFiles(s.samples);
    // Beside the paths as they were kept; what no longer reads as a
    // threshold is left unset.
    for (int i = 0; i < s.samples.size() && i < s.sampleThresholds.size(); ++i) {
        // Matched by absolute path because of that; a path that was not added gives -1 and its
        // threshold is skipped.
        const int entry = m_listSamples->IndexOf(AbsolutePath(s.samples[i]));
        if (entry >= 0) m_listSamples->SetThreshold(entry, ParseSampleThreshold(s.sampleThresholds[i]));
    }
    m_lastInputFolder = s.inputFolder;
    m_lastSampleFolder = s.sampleFolder;
    m_lastExportFolder = s.exportFolder;
    m_editInFile->setText(s.input);
    m_btnRecent->SetPaths(s.recentInputs);
    // Also updates the threshold label through valueChanged; the slider holds a value outside its
    // range to that range.
    m_sliderThreshold->setValue(s.thresholdSteps);
    m_checkKeepOverlaps->setChecked(s.keepOverlaps);
    m_editToneCodes->setText(s.toneCodes);
    // An empty geometry keeps the size CreateControls gave.
    if (!s.geometry.isEmpty()) restoreGeometry(s.geometry);
    if (!s.splitter.isEmpty()) m_splitter->restoreState(s.splitter);
    // Rechecks the buttons because the matcher may have changed the keep-overlaps box.
    UpdateButtons();
}

void CHarklingDlg::UpdateButtons()
{
    // While a run is going, no other can start and Tune waits too.
    const bool searching = IsSearching();
    m_btnStartSearch->setEnabled(!searching);
    m_btnToneSearch->setEnabled(!searching);
    m_btnTune->setEnabled(!searching);
    m_btnStop->setEnabled(searching);
    m_btnExport->setEnabled(m_results->rowCount() > 0);
    // No clearing while a run is going, since the session is still writing to the model.
    m_btnClearResults->setEnabled(m_results->rowCount() > 0 && !searching);
    bool accepted = false;
    // Export Review needs at least one accepted find among all rows, whatever the filter shows.
    for (const ResultRow& r : m_results->Rows()) accepted = accepted || r.verdict == Verdict::Accepted;
    m_btnExportReview->setEnabled(accepted);
    // Only the matchers that arbitrate overlaps have any to keep.
    m_checkKeepOverlaps->setEnabled(Matcher() != SoundMatcherKind::Envelope);
    // Enabled whenever there are rows; OnZoomToFind still asks for a selection.
    m_btnZoomFind->setEnabled(m_results->rowCount() > 0);
}

QString CHarklingDlg::InFile() const { return m_editInFile->Path(); }

// The slider counts in steps of 1/kThresholdSteps: 14 of 20 gives 0.70.
double CHarklingDlg::Threshold() const { return m_sliderThreshold->value() / double(kThresholdSteps); }

// The combo's data is the kind's int stored in CreateControls.
SoundMatcherKind CHarklingDlg::Matcher() const { return SoundMatcherKind(m_comboMatcher->currentData().toInt()); }

ChannelChoice CHarklingDlg::Channel() const
{
    ChannelChoice channel;
    // A failed parse leaves the ChannelChoice as default-constructed.
    ParseChannelChoice(m_comboChannel->currentData().toString().toStdString(), channel);
    return channel;
}

void CHarklingDlg::SetChannel(const ChannelChoice& channel)
{
    const QString text = QString::fromStdString(ChannelChoiceText(channel));
    // Looked up by the same text the items carry as data.
    int at = m_comboChannel->findData(text);
    if (at < 0) {  // a channel past the listed ones, kept before the mix
        at = m_comboChannel->count() - 1;
        // For channel 11 with eight listed channels plus the mix, the item "Channel 11" goes in at
        // index 8, just before the mix; a later call for 11 finds it and adds nothing.
        m_comboChannel->insertItem(at, QStringLiteral("Channel %1").arg(text), text);
    }
    m_comboChannel->setCurrentIndex(at);
}

void CHarklingDlg::OnChannelChanged()
{
    // A sample's usability depends on the channel, so every entry is checked again.
    for (int i = 0; i < m_listSamples->Count(); ++i) CheckListedSample(i);
    if (m_listSamples->Count() > 0)
        SetStatus(QStringLiteral("Listening to %1: the samples were checked again.")
                      .arg(m_comboChannel->currentText().toLower()));
}

void CHarklingDlg::CheckListedSample(int entry)
{
    const std::string path = m_listSamples->Path(entry).toStdString();
    const SampleCheck check = CheckSample(path, Channel());
    const QString text =
        check.usable ? QStringLiteral("OK, %1 s").arg(check.seconds, 0, 'f', 2) : QString::fromStdString(check.reason);
    // The description is set whether or not the sample is usable.
    m_listSamples->SetWhat(entry, QString::fromStdString(DescribeRecording(path)));
    m_listSamples->SetCheck(entry, check.usable, text);
}

void CHarklingDlg::DescribeInput(const QString& path)
{
    const QString what = QString::fromStdString(DescribeRecording(path.toStdString()));
    // No path gives no tooltip, an undescribed file the path alone, and otherwise the path with
    // its description on a second line.
    m_editInFile->setToolTip(path.isEmpty() ? QString() : what.isEmpty() ? path : path + QLatin1Char('\n') + what);
    if (path.isEmpty()) return;
    // An empty description still names the input, since the search will report why it cannot read
    // it.
    SetStatus(
        what.isEmpty()
            ? QStringLiteral("Input: %1 (libsndfile does not know this file; a search says why)").arg(fileName(path))
            : QStringLiteral("Input: %1: %2.").arg(fileName(path), what));
}

void CHarklingDlg::OnThresholdChanged(int)
{
    // The value argument is ignored; Threshold() reads the slider, and the & gives the label its
    // Alt+T mnemonic.
    m_labelThreshold->setText(QStringLiteral("Match &threshold %1").arg(Threshold(), 0, 'f', 2));
}

void CHarklingDlg::SetStatus(const QString& text) { m_labelStatus->setText(text); }

void CHarklingDlg::NoteInputFolder(const QString& path) { m_lastInputFolder = folderOf(path); }

// --- Buttons ---------------------------------------------------------------

void CHarklingDlg::OnBrowse()
{
    // Opens in the typed input's folder, or the last input folder when the box is empty.
    const QString start = InFile().isEmpty() ? m_lastInputFolder : folderOf(InFile());
    const QString path = m_chooser->chooseInput(this, start);
    if (path.isEmpty()) return;
    m_editInFile->setText(path);
    NoteInputFolder(path);
    // Kept by absolute path, so one file gets one recent entry however it was typed.
    NoteRecentInput(AbsolutePath(path));
    DescribeInput(path);
}

void CHarklingDlg::NoteRecentInput(const QString& path) { m_btnRecent->Note(path); }

void CHarklingDlg::OnZoomToFind()
{
    // A model row, checked against the model before the timeline gets it.
    const int row = m_tableResults->CurrentRow();
    if (row < 0 || row >= m_results->rowCount()) {
        SetStatus(QStringLiteral("Select a find to zoom to it."));
        return;
    }
    m_timeline->ZoomToFind(row);
    // ViewSpan is the width, in seconds, the timeline now shows.
    SetStatus(QStringLiteral("The timeline shows %1 s around the find; W shows the whole input.")
                  .arg(m_timeline->ViewSpan(), 0, 'f', 1));
}

void CHarklingDlg::OnWholeInput() { m_timeline->ShowWholeInput(); }

void CHarklingDlg::OnAddSamples()
{
    // Checked before the chooser opens; AddSampleFiles counts again per file.
    if (m_listSamples->Count() >= kMaxSamples) {
        SetStatus(QStringLiteral("The sample list is full: it holds at most %1 samples.").arg(kMaxSamples));
        return;
    }
    const QStringList paths = m_chooser->chooseSamples(this, m_lastSampleFolder);
    if (!paths.isEmpty()) AddSampleFiles(paths);
}

void CHarklingDlg::AddSampleFiles(const QStringList& paths)
{
    QStringList added;
    QStringList duplicates;
    QStringList unusable;
    // Only the last unusable entry is kept, for the one-file message that quotes its reason.
    int unusableEntry = -1;  // the last one
    int overflow = 0;
    for (const QString& given : paths) {
        // One file, one entry, however it was named.
        const QString path = AbsolutePath(given);
        // Duplicates are caught both against the list and within the same batch.
        if (m_listSamples->Contains(path) || added.contains(path)) {
            duplicates << fileName(path);
            continue;
        }
        // Files past the capacity are counted, not added, and named in the status as a number.
        if (m_listSamples->Count() >= kMaxSamples) {
            ++overflow;
            continue;
        }
        m_listSamples->Append(path);
        const int entry = m_listSamples->Count() - 1;
        // Checked at once, so its usability and reason show beside it before any search.
        CheckListedSample(entry);
        if (!m_listSamples->IsUsable(entry)) {
            unusable << fileName(path);
            unusableEntry = entry;
        }
        // Unusable samples stay listed; only their entry says why they cannot be learnt.
        added << path;
        // The sample folder follows the last file actually added.
        m_lastSampleFolder = folderOf(path);
    }
    // The notes join into one line, as in "2 samples added; already listed, not added again:
    // a.wav."
    QStringList notes;
    if (added.size() == 1)
        notes << QStringLiteral("Sample added: %1").arg(fileName(added.front()));
    else if (!added.isEmpty())
        notes << QStringLiteral("%1 samples added").arg(added.size());
    if (unusable.size() == 1)
        notes
            << QStringLiteral("%1 cannot be learnt: %2").arg(unusable.front(), m_listSamples->CheckText(unusableEntry));
    else if (!unusable.isEmpty())
        notes << QStringLiteral("cannot be learnt (see beside it): %1").arg(unusable.join(QStringLiteral(", ")));
    if (!duplicates.isEmpty())
        notes << QStringLiteral("already listed, not added again: %1").arg(duplicates.join(QStringLiteral(", ")));
    if (overflow > 0)
        notes << QStringLiteral("%1 not added: the list holds at most %2 samples").arg(overflow).arg(kMaxSamples);
    // When nothing was added, refused or counted, the status is left unchanged.
    if (!notes.isEmpty()) SetStatus(notes.join(QStringLiteral("; ")) + QLatin1Char('.'));
}

void CHarklingDlg::OnDeleteSample()
{
    // Nothing is pushed on the undo stack when nothing is selected.
    if (m_listSamples->selectedItems().isEmpty()) return;
    // The whole list is snapshotted before removing, so undo restores every entry in its place.
    NoteSamplesForUndo(QStringLiteral("Delete Sample"));
    const int removed = m_listSamples->RemoveSelected();
    SetStatus(QStringLiteral("%1 sample(s) removed; Ctrl+Z brings them back.").arg(removed));
}

void CHarklingDlg::OnClearList()
{
    const int count = m_listSamples->Count();
    // An empty list pushes no undo entry.
    if (count == 0) return;
    NoteSamplesForUndo(QStringLiteral("Clear List"));
    m_listSamples->clear();
    SetStatus(QStringLiteral("%1 sample(s) cleared; Ctrl+Z brings them back.").arg(count));
}

void CHarklingDlg::NoteSamplesForUndo(const QString& what)
{
    SampleListState state;
    state.paths = m_listSamples->Paths();
    // One threshold per path, in the list's order.
    for (int i = 0; i < m_listSamples->Count(); ++i) state.thresholds.push_back(m_listSamples->Threshold(i));
    // The snapshot is captured by value and replayed by clearing the list and adding the paths
    // again.
    m_undo.Push(what, [this, state] {
        m_listSamples->clear();
        // The saved paths are absolute, unique and within kMaxSamples, so they come back in the
        // same order and index i matches; each is checked again on the current channel.
        AddSampleFiles(state.paths);
        for (int i = 0; i < state.paths.size(); ++i) m_listSamples->SetThreshold(i, state.thresholds[std::size_t(i)]);
    });
}

void CHarklingDlg::OnUndo()
{
    // An empty name means the undo stack had nothing.
    const QString what = m_undo.Undo();
    SetStatus(what.isEmpty() ? QStringLiteral("Nothing to undo.") : QStringLiteral("Undone: %1.").arg(what));
}

QString CHarklingDlg::InputForNewSearch()
{
    // An empty return tells callers not to start; the status already says why.
    if (IsSearching()) {
        // The buttons are disabled meanwhile; F5 or a queued click must not
        // end the running search either.
        SetStatus(QStringLiteral("A search is running: Stop (Esc) ends it."));
        return QString();
    }
    const QString input = InFile();
    if (input.isEmpty()) SetStatus(QStringLiteral("No input file: type its path, Browse or drop a file on the box."));
    return input;
}

SoundSearchRequest CHarklingDlg::RequestFor(const QString& input) const
{
    SoundSearchSettings settings;
    // Paths and thresholds are pushed in the same list order, so index i of each names the same
    // sample.
    for (const QString& path : m_listSamples->Paths()) settings.samples.push_back(path.toStdString());
    settings.threshold = float(Threshold());
    settings.matcher = Matcher();
    settings.channel = Channel();
    settings.keepOverlaps = m_checkKeepOverlaps->isChecked();
    for (int i = 0; i < m_listSamples->Count(); ++i) settings.sampleThresholds.push_back(m_listSamples->Threshold(i));
    // The request is built from the settings, and the thread count set next falls back to 1 when
    // hardware_concurrency reports 0.
    SoundSearchRequest request = SoundRequestFor(settings, input.toStdString());
    // As the command line does: one match thread per core.
    request.matchThreads = std::max(1u, std::thread::hardware_concurrency());
    return request;
}

bool CHarklingDlg::SampleMemoryAccepted()
{
    // An empty warning means the matcher and sample count need no question.
    const std::string warning = SampleMemoryWarning(Matcher(), std::size_t(m_listSamples->Count()));
    // Asked only when there is a warning; the user may go on anyway.
    if (warning.empty() || m_questions->learnDespiteMemory(this, QString::fromStdString(warning))) return true;
    SetStatus(QStringLiteral("Not started: %1.").arg(QString::fromStdString(warning)));
    return false;
}

bool CHarklingDlg::SamplesListed()
{
    if (m_listSamples->Count() > 0) return true;
    SetStatus(QStringLiteral("No samples: add at least one with Add Samples."));
    return false;
}

void CHarklingDlg::OnTune()
{
    const QString input = InputForNewSearch();
    // Checked in this order, so the memory question comes only once input and samples are there.
    if (input.isEmpty() || !SamplesListed() || !SampleMemoryAccepted()) return;
    // Review, then tune: the finds accepted in this input are the truth,
    // when the user wants them rather than a file.
    std::vector<Annotation> annotations;
    // Accepted finds of this input alone count as truth.
    const int accepted = m_results->AcceptedCount(input);
    // The question is asked only when some find is accepted; declining it leads to the file
    // chooser.
    if (accepted > 0 && m_questions->useReviewAsTruth(this, accepted)) {
        annotations = m_results->ReviewAsAnnotations(input);
    } else {
        // The annotation chooser opens in the last input folder.
        const QString path = m_chooser->chooseAnnotations(this, m_lastInputFolder);
        if (path.isEmpty()) return;
        AnnotationFile truth = ReadAnnotations(path.toStdString());
        if (!truth.ok) {
            SetStatus(QStringLiteral("Annotations refused: %1").arg(QString::fromStdString(truth.error)));
            return;
        }
        annotations = std::move(truth.annotations);
    }
    // Counted before the move leaves `annotations` empty.
    const std::size_t count = annotations.size();
    NoteRecentInput(input);
    m_session->StartTuning(RequestFor(input), input, std::move(annotations));
    SetStatus(
        QStringLiteral("Tuning on %1 annotation(s): learning %2 sample(s)...").arg(count).arg(m_listSamples->Count()));
}

void CHarklingDlg::OfferTuning(const TuneTable& table, const std::vector<RecordedPattern>& patterns)
{
    // A label that matches no file name of the list is easily mistyped.
    const QString unscored =
        table.unknownLabels.empty()
            ? QString()
            : QStringLiteral("; these labels name no sample and were not scored: %1").arg(UnknownLabels(table));
    // The first line stays in the status when the user declines the offer.
    SetStatus(QStringLiteral("Tuning finished: best threshold %1 for all samples (F1 %2)%3.")
                  .arg(double(table.best.threshold), 0, 'f', 2)
                  .arg(table.best.counts.F1(), 0, 'f', 3)
                  .arg(unscored));
    if (!m_questions->offerTuning(this, table)) return;
    // Learnt patterns name their list entries; an entry edited since keeps its own.
    int applied = 0;
    for (const TuneRow& r : table.bestPerSample) {
        // r.sample indexes the patterns the tuning learnt, and each pattern names its list entry
        // and path.
        const RecordedPattern& p = patterns[std::size_t(r.sample)];
        // Entries whose path changed since the tuning began keep their own threshold.
        if (m_listSamples->Path(p.entry).toStdString() != p.path) continue;
        m_listSamples->SetThreshold(p.entry, r.threshold);
        ++applied;
    }
    // The count may be less than the per-sample rows, by the entries skipped above.
    SetStatus(QStringLiteral("Tuning applied: %1 sample(s) have their best threshold%2.").arg(applied).arg(unscored));
}

void CHarklingDlg::OnStartSearch()
{
    const QString input = InputForNewSearch();
    if (input.isEmpty() || !SamplesListed() || !SampleMemoryAccepted()) return;
    NoteRecentInput(input);
    // The matcher's name goes to the session with the request.
    m_session->StartSearch(RequestFor(input), input, QString::fromUtf8(MatcherName(Matcher())));
    // Later session reports overwrite this line as the run proceeds.
    SetStatus(QStringLiteral("Learning %1 sample(s)...").arg(m_listSamples->Count()));
}

void CHarklingDlg::OnToneSearch()
{
    const QString input = InputForNewSearch();
    // A tone search needs no samples, only an input.
    if (input.isEmpty()) return;
    ToneCodesEntry codes = ParseToneCodes(m_editToneCodes->text());
    if (!codes.problem.isEmpty()) {
        SetStatus(QStringLiteral("Tone codes refused: %1.").arg(codes.problem));
        // Focus goes back to the codes so the user can correct them.
        m_editToneCodes->setFocus(Qt::OtherFocusReason);
        return;
    }
    ToneSearchRequest request;
    request.inputPath = input.toStdString();
    request.profile = ToneProfile(m_comboToneProfile->currentData().toInt());
    request.codes = std::move(codes.codes);
    request.channel = Channel();
    NoteRecentInput(input);
    m_session->StartToneSearch(request, input);
    // The timeline is pointed at this input as the run starts.
    m_timeline->ShowInput(input);
    SetStatus(QStringLiteral("Tone search in %1...").arg(fileName(input)));
}

void CHarklingDlg::OnStop()
{
    // Esc also reaches here, and with no run going it changes nothing.
    if (!IsSearching()) return;
    m_session->Stop();  // says what stays
}

void CHarklingDlg::OnExport()
{
    if (m_results->rowCount() == 0) {
        SetStatus(QStringLiteral("Nothing to export yet."));
        return;
    }
    // CSV is offered first; the chooser may change the format.
    OutputFormat format = OutputFormat::Csv;
    const QString path = m_chooser->chooseExport(this, m_lastExportFolder, format);
    if (path.isEmpty()) return;
    // Rejected finds are written only when the box is ticked.
    const std::vector<ExportGroup> groups = m_results->ExportGroups(m_checkRejected->isChecked());
    if (!WriteExport(path, format, groups, QStringLiteral("result(s)"))) return;
    // Marked exported only after the write succeeds, so MayClose still asks after a failed or
    // cancelled export.
    m_results->MarkAllExported();
}

bool CHarklingDlg::WriteExport(const QString& path, OutputFormat format, const std::vector<ExportGroup>& groups,
                               const QString& what)
{
    std::string reason;
    std::vector<std::string> written;
    // ExportResults may write more than one file; `written` lists them, joined with "and" below.
    if (!ExportResults(path.toStdString(), format, groups, reason, &written)) {
        SetStatus(QStringLiteral("Export failed: %1").arg(QString::fromStdString(reason)));
        return false;
    }
    m_lastExportFolder = folderOf(path);  // only a folder that took the files
    std::size_t rows = 0;
    // Each group adds its sound finds and its tone finds.
    for (const ExportGroup& g : groups) rows += g.sounds.size() + g.tones.size();
    QStringList names;
    for (const std::string& file : written) names << QString::fromStdString(file);
    SetStatus(QStringLiteral("Exported %1 %2 as %3 to %4.")
                  .arg(rows)
                  .arg(what, QString::fromLatin1(OutputFormatName(format)), names.join(QStringLiteral(" and "))));
    return true;
}

void CHarklingDlg::OnExportReview()
{
    // An empty group list is reported as no accepted finds.
    const std::vector<ExportGroup> groups = m_results->ExportGroups(false, true);
    if (groups.empty()) {
        SetStatus(QStringLiteral("No accepted finds yet: select a find and press A to accept it."));
        return;
    }
    // The annotation format is offered first.
    OutputFormat format = OutputFormat::Audacity;
    const QString path = m_chooser->chooseExport(this, m_lastExportFolder, format);
    if (path.isEmpty()) return;
    // Checked after the chooser, since it offers every format.
    if (format != OutputFormat::Audacity && format != OutputFormat::Raven) {
        SetStatus(QStringLiteral("Annotations are Audacity labels or a Raven selection table: choose one of those."));
        return;
    }
    // Nothing is marked exported here, so MayClose still counts these finds.
    WriteExport(path, format, groups, QStringLiteral("accepted find(s)"));
}

void CHarklingDlg::OnVerdict(int row, Verdict verdict)
{
    if (row < 0 || row >= m_results->rowCount()) {
        SetStatus(QStringLiteral("Select a find to judge it."));
        return;
    }
    // The next find in view, taken before the filter may hide this one.
    const int next = verdict == Verdict::Unreviewed ? row : m_tableResults->ModelRowAfter(row);
    // A verdict never removes a row, so `row` still names the same find below.
    m_results->SetVerdict(row, verdict);
    // -1 means no find follows in view, so the judged row stays selected; Unreviewed stays on the
    // same row.
    m_tableResults->SelectRow(next >= 0 ? next : row);
    const ResultRow& find = m_results->Row(row);
    const QString said = verdict == Verdict::Accepted   ? QStringLiteral("Accepted")
                         : verdict == Verdict::Rejected ? QStringLiteral("Rejected")
                                                        : QStringLiteral("Undecided");
    // The status line names the sample's file and the find's time.
    SetStatus(QStringLiteral("%1: %2 at %3.")
                  .arg(said, fileName(find.Sample()), QString::fromStdString(FormatResultTime(find.Seconds()))));
}

void CHarklingDlg::OnDeleteFinds()
{
    std::vector<int> rows = m_tableResults->SelectedRows();
    if (rows.empty()) return;
    // From the bottom of the model up, so the rows left keep their numbers;
    // undone from the top down, each back where it was.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // Owned jointly by the undo entry, which keeps the rows for as long as it exists.
    auto taken = std::make_shared<std::vector<std::pair<int, ResultRow>>>();
    // Rows {2, 5, 3} are taken as 5, 3, 2, so each remaining index stays valid.
    for (int row : rows) taken->emplace_back(row, m_results->Take(row));
    m_undo.Push(QStringLiteral("Delete %1 find(s)").arg(taken->size()), [this, taken] {
        // Re-inserted in reverse, 2 then 3 then 5, each at its old index.
        for (auto it = taken->rbegin(); it != taken->rend(); ++it) m_results->Insert(it->first, it->second);
    });
    SetStatus(QStringLiteral("%1 find(s) deleted; Ctrl+Z brings them back.").arg(taken->size()));
}

void CHarklingDlg::OnClearResults()
{
    const int count = m_results->rowCount();
    // No clearing while a run writes into the model.
    if (count == 0 || IsSearching()) return;
    // The question is told how many rows are unexported.
    if (!m_questions->confirmClearResults(this, count, m_results->UnexportedCount())) return;
    // Clearing pushes nothing on the undo stack.
    m_results->Clear();
    SetStatus(QStringLiteral("%1 result(s) cleared.").arg(count));
}

void CHarklingDlg::OnOK() { accept(); }

void CHarklingDlg::OnCancel() { reject(); }

bool CHarklingDlg::MayClose()
{
    const int unexported = m_results->UnexportedCount();
    // With every find exported, closing asks nothing.
    if (unexported == 0) return true;
    switch (m_questions->askBeforeClosing(this, unexported)) {
    case IUserQuestions::CloseAnswer::Discard: return true;
    case IUserQuestions::CloseAnswer::Export:
        OnExport();  // closes only once everything is written
        // Closes only if the export wrote everything; a cancelled or failed export keeps the
        // window open.
        return m_results->UnexportedCount() == 0;
    case IUserQuestions::CloseAnswer::Stay: break;
    }
    // Stay, or any answer the switch does not handle, keeps the window open.
    return false;
}

void CHarklingDlg::accept()
{
    if (!MayClose()) return;
    // Once closing is agreed the session is stopped, with false as its argument, before the dialog
    // ends.
    m_session->Stop(false);
    QDialog::accept();
}

void CHarklingDlg::reject()
{
    // Cancel, Ctrl+Q and the window's close box all come here, since QDialog's close event calls
    // reject.
    if (!MayClose()) return;
    m_session->Stop(false);
    QDialog::reject();
}

void CHarklingDlg::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter are taken here so QDialog's own reject and accept never run for them.
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc stops a running search and otherwise does nothing.
        if (IsSearching()) OnStop();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Never closes the window (QDialog would accept).
        event->accept();
        return;
    // Every other key keeps QDialog's handling.
    default: QDialog::keyPressEvent(event);
    }
}

void CHarklingDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CHarklingDlg::OnHelp()
{
    QMessageBox help(
        QMessageBox::NoIcon, QStringLiteral("Harkling Help"),
        QStringLiteral(
            "1. Add Samples (or drop files on the list): the short sounds to "
            "look for (1 to 10 seconds each, up to 100; WAV, FLAC, Ogg, MP3, "
            "AIFF and the other formats the file chooser lists, at any rate "
            "from 8 to 384 kHz). "
            "Each is checked at once; the reason it cannot be used shows "
            "beside it. Delete removes the selected samples.\n"
            "2. The input: type its path, Browse (Ctrl+O) or drop a file on "
            "the box. The search reads what the box shows.\n"
            "3. Match threshold: to the right asks for a closer match. "
            "Beside it: the matcher, and the channel searched in the input "
            "and the samples alike (a mono file is heard as it is).\n"
            "4. Start Search (F5): each find becomes a row with its time, "
            "start and end, score, sample and input. Stop or Esc ends a "
            "search and keeps what it found.\n"
            "Tone Search looks for the key tones of the codes typed beside it "
            "(keys 0-9 * # A-D, codes apart by blanks or commas; empty: 5695).\n\n"
            "What clears what: a sound search that reads its input to the "
            "end replaces the sound results of that input; a tone search its "
            "tone results. A refused search keeps them; a stopped one too, "
            "unless you choose its new results when asked. Results of other "
            "inputs, and of the other kind, stay. Nothing else removes results.\n\n"
            "Review: click a column header to sort; Ctrl+C copies the "
            "selected rows. The strip under the table shows the input's level "
            "and a mark per find: click a mark to select its row, roll the "
            "wheel to zoom. Z (Zoom to Find, or a double click on its mark) "
            "shows the selected find's neighbourhood, W (Whole Input) the "
            "whole input again. Drag the bars between the list, the table, "
            "the timeline and the spectrogram to share the room. Listen: Space or a double click plays the find "
            "(half a second either side), Shift+Space its sample; Space again "
            "stops. Export... (Ctrl+E) writes every result as a CSV "
            "table, JSON lines, Audacity labels or a Raven selection table.\n\n"
            "Closing the window asks first when results have not been "
            "exported."),
        QMessageBox::Ok, this);
    // The program icon replaces the message box's standard icon.
    help.setIconPixmap(m_hIcon.pixmap(32, 32));
    help.exec();
}

void CHarklingDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu of the dialog: reached by a right click on its
    // background (the platform offers no system menu of ours).
    QMenu menu(this);
    QAction* about = menu.addAction(QStringLiteral("&About Harkling..."));
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    QAction* help = menu.addAction(QStringLiteral("&Help"));
    help->setShortcut(QKeySequence::HelpContents);
    // Blocks until a choice is made; a dismissed menu returns null and matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about)
        OnAbout();
    else if (chosen == help)
        OnHelp();
}

// --- Session reports --------------------------------------------------------

void CHarklingDlg::OnSampleLearnt(const SampleStatus& status)
{
    // The list may have changed since the search started: mark the entry
    // only while it still holds the same path.
    if (status.path.empty() || m_listSamples->Path(status.entry).toStdString() != status.path) return;
    // The run's verdict overwrites the check text that CheckListedSample set.
    if (status.learnt)
        m_listSamples->SetCheck(status.entry, true, QStringLiteral("learnt by the last search"));
    else
        m_listSamples->SetCheck(
            status.entry, false,
            QStringLiteral("refused by the last search: %1").arg(QString::fromStdString(status.reason)));
}

void CHarklingDlg::OnRunEnded()
{
    // Each ended run, stopped or finished, leaves the bar idle for the next.
    m_progress->Reset();
    // Rechecked now that the run has ended, so Start and Tone Search come back and Stop goes grey.
    UpdateButtons();
}
