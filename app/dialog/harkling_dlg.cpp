#include "harkling_dlg.h"

#include "about_dlg.h"
#include "app_icons.h"
#include "dialog_units.h"
#include "result_line.h"
#include "tone_search.h"

#include <QAction>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

namespace {

// Layout in dialog units (x, y, width, height), as the template gives it.
const QRect kDialogSize(0, 0, 442, 353);
const QRect kRectOk(328, 332, 50, 14);
const QRect kRectCancel(385, 332, 50, 14);
const QRect kRectAddSamples(7, 7, 50, 14);
const QRect kRectSampleList(67, 7, 274, 83);
const QRect kRectDeleteSample(7, 24, 50, 14);
const QRect kRectBrowse(347, 94, 50, 14);
const QRect kRectClearList(7, 45, 50, 14);
const QRect kRectProgress(7, 314, 428, 10);
const QRect kRectInFile(67, 95, 275, 12);
const QRect kRectInFileLabel(7, 95, 40, 12);
const QRect kRectThreshold(409, 7, 26, 78);
const QRect kRectThresholdText(402, 93, 33, 12);
const QRect kRectStartSearch(125, 332, 50, 14);
const QRect kRectResultList(7, 112, 428, 190);
const QRect kRectToneSearch(191, 332, 50, 14);
const QRect kRectStop(255, 332, 50, 14);
// Our own addition: the status line between the result list and the bar.
const QRect kRectStatus(7, 303, 428, 10);

constexpr int kThresholdMin = 0;
constexpr int kThresholdMax = 20;
constexpr int kThresholdStart = 6;
constexpr double kThresholdDivisor = 20.0;

const char* const kToneCode = "5695";

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString fileName(const std::string& path)
{
    return fileName(QString::fromStdString(path));
}

}  // namespace

CHarklingDlg::CHarklingDlg(std::unique_ptr<IFileChooser> chooser, QWidget* parent)
    : QDialog(parent),
      m_chooser(std::move(chooser)),
      m_hIcon(makeAppIcon()),
      m_iconLearnt(makeLearntIcon()),
      m_iconRefused(makeRefusedIcon())
{
    setObjectName(QStringLiteral("IDD_HARKLING_DIALOG"));
    setWindowTitle(QStringLiteral("Harkling"));
    setWindowIcon(m_hIcon);
    // Caption, window menu and close box, fixed size: no resizing, no
    // minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    CreateControls();
    m_search = std::make_unique<CSoundSearch>(static_cast<ISearchSink&>(*this));

    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, &CHarklingDlg::OnHelp);
    addAction(help);

    SetStatus(QStringLiteral("Add samples, choose an input with Browse, then press Start Search."));
    m_btnOk->setFocus(Qt::OtherFocusReason);
}

CHarklingDlg::~CHarklingDlg()
{
    // The worker reaches this object through the sink: it must be gone before any of the dialog is.
    m_search.reset();
}

void CHarklingDlg::CreateControls()
{
    const DialogBaseUnits base = dialogBaseUnits(font());
    auto place = [&base](QWidget* widget, const char* name, const QRect& units) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(dialogRectToPixels(units, base));
    };
    // A caption wider than its box in this font would be clipped: the
    // button grows to the right, into the gap the layout leaves there.
    auto fitCaption = [](QWidget* widget) {
        const int needed = widget->sizeHint().width();
        if (needed > widget->width())
            widget->resize(needed, widget->height());
    };
    auto button = [this, &place, &fitCaption](const char* name, const char* caption,
                                              const QRect& units) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        place(b, name, units);
        fitCaption(b);
        return b;
    };

    // Single selection, a vertical scroll bar when needed, a border. Both
    // lists keep the order the dialog inserts in; it sorts results itself.
    auto listBox = [this, &place](const char* name, const QRect& units) {
        auto* list = new QListWidget(this);
        place(list, name, units);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setUniformItemSizes(true);
        return list;
    };

    // Created in tab order; Qt's focus chain follows creation order.
    m_btnOk = button("IDOK", "OK", kRectOk);
    m_btnOk->setDefault(true);
    m_btnCancel = button("IDCANCEL", "Cancel", kRectCancel);
    m_btnAddSamples = button("IDC_ADD_SAMPLES", "Add Samples", kRectAddSamples);

    m_listSamples = listBox("IDC_SAMPLE_LIST", kRectSampleList);
    const int markSize = m_listSamples->fontMetrics().height();
    m_listSamples->setIconSize(QSize(markSize, markSize));

    m_btnDeleteSample = button("IDC_DELETE_SAMPLE", "Delete Sample", kRectDeleteSample);
    m_btnBrowse = button("IDC_BROWSE", "Browse", kRectBrowse);
    m_btnClearList = button("IDC_CLEAR_LIST", "Clear List", kRectClearList);

    m_progress = new QProgressBar(this);
    place(m_progress, "IDC_PROGRESS", kRectProgress);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_editInFile = new QLineEdit(this);
    place(m_editInFile, "IDC_IN_FILE", kRectInFile);

    m_labelInFile = new QLabel(QStringLiteral("In File Name"), this);
    place(m_labelInFile, "IDC_IN_FILE_LABEL", kRectInFileLabel);
    fitCaption(m_labelInFile);

    m_sliderThreshold = new QSlider(Qt::Vertical, this);
    place(m_sliderThreshold, "IDC_THRESHOLD", kRectThreshold);
    m_sliderThreshold->setRange(kThresholdMin, kThresholdMax);
    m_sliderThreshold->setValue(kThresholdStart);
    m_sliderThreshold->setTickPosition(QSlider::TicksBothSides);
    m_sliderThreshold->setTickInterval(1);
    m_sliderThreshold->setPageStep(5);
    // Position 0 at the top, as on a vertical trackbar: moving the handle
    // down lowers the threshold, and the arrow keys move it their way.
    m_sliderThreshold->setInvertedAppearance(true);
    m_sliderThreshold->setInvertedControls(true);

    m_labelThreshold = new QLabel(this);
    place(m_labelThreshold, "IDC_THRESHOLD_TEXT", kRectThresholdText);
    m_labelThreshold->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_labelThreshold->setToolTip(QStringLiteral("Detection threshold"));

    m_btnStartSearch = button("IDC_START_SEARCH", "Start Search", kRectStartSearch);

    m_listResults = listBox("IDC_RESULT_LIST", kRectResultList);

    m_btnToneSearch = button("IDC_TONE_SEARCH", "Tone Search", kRectToneSearch);
    m_btnStop = button("IDC_STOP", "Stop", kRectStop);

    // The buttons of the left column keep one width, whichever grew.
    const int columnWidth = std::max({m_btnAddSamples->width(), m_btnDeleteSample->width(),
                                      m_btnClearList->width()});
    for (QPushButton* b : {m_btnAddSamples, m_btnDeleteSample, m_btnClearList})
        b->resize(columnWidth, b->height());

    m_labelStatus = new QLabel(this);
    place(m_labelStatus, "IDC_STATUS", kRectStatus);
    m_labelStatus->setTextFormat(Qt::PlainText);

    setFixedSize(dialogRectToPixels(kDialogSize, base).size());

    connect(m_btnOk, &QPushButton::clicked, this, &CHarklingDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CHarklingDlg::OnCancel);
    connect(m_btnAddSamples, &QPushButton::clicked, this, &CHarklingDlg::OnAddSamples);
    connect(m_btnDeleteSample, &QPushButton::clicked, this, &CHarklingDlg::OnDeleteSample);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CHarklingDlg::OnBrowse);
    connect(m_btnClearList, &QPushButton::clicked, this, &CHarklingDlg::OnClearList);
    connect(m_btnStartSearch, &QPushButton::clicked, this, &CHarklingDlg::OnStartSearch);
    connect(m_btnToneSearch, &QPushButton::clicked, this, &CHarklingDlg::OnToneSearch);
    connect(m_btnStop, &QPushButton::clicked, this, &CHarklingDlg::OnStop);
    connect(m_sliderThreshold, &QSlider::valueChanged, this, &CHarklingDlg::OnThresholdChanged);
    OnThresholdChanged(m_sliderThreshold->value());
}

double CHarklingDlg::Threshold() const
{
    return (m_sliderThreshold->maximum() - m_sliderThreshold->value()) / kThresholdDivisor;
}

void CHarklingDlg::OnThresholdChanged(int)
{
    m_labelThreshold->setText(QString::number(Threshold(), 'f', 2));
}

void CHarklingDlg::SetStatus(const QString& text)
{
    m_labelStatus->setText(text);
}

// --- Buttons ---------------------------------------------------------------

void CHarklingDlg::OnBrowse()
{
    const QString path = m_chooser->chooseInput(this);
    if (path.isEmpty())
        return;
    // The search uses this path, whatever the user later types in the box.
    m_strInFile = path;
    m_editInFile->setText(path);
    SetStatus(QStringLiteral("Input: %1").arg(fileName(path)));
}

void CHarklingDlg::OnAddSamples()
{
    if (m_listSamples->count() >= kMaxSamples) {
        SetStatus(QStringLiteral("The sample list is full: it holds at most %1 samples.")
                      .arg(kMaxSamples));
        return;
    }
    const QString path = m_chooser->chooseSample(this);
    if (path.isEmpty())
        return;
    // No test here: the format is checked when a search opens the file.
    m_listSamples->addItem(path);
    SetStatus(QStringLiteral("Sample added: %1").arg(fileName(path)));
}

void CHarklingDlg::OnDeleteSample()
{
    const QList<QListWidgetItem*> selected = m_listSamples->selectedItems();
    if (selected.isEmpty())
        return;
    delete m_listSamples->takeItem(m_listSamples->row(selected.front()));
}

void CHarklingDlg::OnClearList()
{
    m_listSamples->clear();
}

void CHarklingDlg::OnStartSearch()
{
    m_listResults->clear();
    if (m_strInFile.isEmpty()) {
        SetStatus(QStringLiteral("No input file: choose one with Browse."));
        return;
    }
    if (m_listSamples->count() == 0) {
        SetStatus(QStringLiteral("No samples: add at least one with Add Samples."));
        return;
    }
    if (IsSearching()) {
        // A press while searching only ends the search; the next press starts one.
        EndSearch();
        SetStatus(QStringLiteral("Search stopped. Press Start Search again to search."));
        return;
    }
    ClearSampleMarks();
    m_soundProgressRange = 0;
    m_bBlocksBegun = false;
    m_nSearchResults = 0;
    m_nSamplesRefused = 0;
    m_strSearchFile = m_strInFile;
    SoundSearchRequest request;
    request.inputPath = m_strSearchFile.toStdString();
    for (int i = 0; i < m_listSamples->count(); ++i)
        request.samplePaths.push_back(m_listSamples->item(i)->text().toStdString());
    request.threshold = SliderThreshold(m_sliderThreshold->maximum(), m_sliderThreshold->value());
    m_nSearchTag = m_search->Start(request);
    SetStatus(QStringLiteral("Learning %1 sample(s)...").arg(m_listSamples->count()));
}

void CHarklingDlg::OnStop()
{
    const bool wasSearching = IsSearching();
    EndSearch();
    if (wasSearching)
        SetStatus(QStringLiteral("Search stopped."));
}

void CHarklingDlg::EndSearch()
{
    m_search->StopSearch();
    // The stopped search's own done message carries its old tag and is
    // dropped; reset the bar here instead.
    m_nSearchTag = 0;
    SetProgressBytes(0);
}

void CHarklingDlg::OnToneSearch()
{
    ToneSearchRequest request;
    request.inputPath = m_strInFile.toStdString();
    request.codes = {kToneCode};
    if (request.inputPath.empty()) {
        SetStatus(QStringLiteral("No input file: choose one with Browse."));
        return;
    }
    SetStatus(QStringLiteral("Tone search in %1...").arg(fileName(m_strInFile)));
    m_labelStatus->repaint();

    // Runs here, on the dialog thread, to the end. Only the bar repaints
    // meanwhile (no event processing: no other handler can run), at most
    // every 40 ms and once at the end.
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    bool rangeSet = false;
    const ToneProgress progress = [&](std::uint64_t position, std::uint64_t range) {
        if (!rangeSet) {
            SetProgressRangeBytes(range);
            rangeSet = true;
        }
        SetProgressBytes(position);
        if (position == range || sinceRepaint.elapsed() >= 40) {
            m_progress->repaint();
            sinceRepaint.restart();
        }
    };
    const ToneSearchResult result = RunToneSearch(request, progress);
    if (IsSearching() && m_soundProgressRange > 0)
        SetProgressRangeBytes(m_soundProgressRange);  // its next message moves it on
    if (!result.ok) {
        SetStatus(QStringLiteral("Tone search: %1 refused: %2")
                      .arg(fileName(m_strInFile), QString::fromStdString(result.reason)));
        return;
    }
    int codes = 0;
    for (const ToneDetection& detection : result.detections) {
        if (detection.kind != ToneDetection::Kind::Code || result.sampleRate == 0)
            continue;
        const auto seconds = static_cast<std::uint32_t>(detection.endSample / result.sampleRate);
        AddResultLine(QString::fromStdString(
            FormatResultLine(seconds, "tone code " + detection.code)));
        ++codes;
    }
    QString text = QStringLiteral("Tone search finished: code %1 found %2 time(s)")
                       .arg(QString::fromLatin1(kToneCode))
                       .arg(codes);
    if (!result.reason.empty())  // the input ended early
        text += QStringLiteral("; ") + QString::fromStdString(result.reason);
    SetStatus(text + QLatin1Char('.'));
}

void CHarklingDlg::OnOK()
{
    accept();
}

void CHarklingDlg::OnCancel()
{
    reject();
}

void CHarklingDlg::accept()
{
    if (IsSearching())
        EndSearch();
    QDialog::accept();
}

void CHarklingDlg::reject()
{
    if (IsSearching())
        EndSearch();
    QDialog::reject();
}

void CHarklingDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CHarklingDlg::OnHelp()
{
    QMessageBox help(QMessageBox::NoIcon, QStringLiteral("Harkling Help"),
                     QStringLiteral(
                         "1. Add Samples: add the short sounds to look for "
                         "(WAV, 44100 Hz, 16 bit, 1 to 10 seconds; up to 100).\n"
                         "2. Browse: choose the long input recording (up to two hours).\n"
                         "3. Move the slider: higher up asks for a closer match; the "
                         "number below it is the threshold.\n"
                         "4. Start Search: each find adds a line with its time and "
                         "the sample's path. Stop ends the search.\n"
                         "Tone Search looks for the key tones of code 5695 in the "
                         "input and lists each time it was dialled.\n\n"
                         "A sample's icon tells whether the last search learnt it; "
                         "its tooltip says why not."),
                     QMessageBox::Ok, this);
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
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about)
        OnAbout();
    else if (chosen == help)
        OnHelp();
}

// --- Result list -----------------------------------------------------------

void CHarklingDlg::AddResultLine(const QString& line)
{
    // Sorted by the line's bytes (time first, fixed width, then the path),
    // like the command line's output; equal lines all stay, the newest last.
    const QByteArray key = line.toUtf8();
    int low = 0;
    int high = m_listResults->count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (key < m_listResults->item(mid)->text().toUtf8())
            high = mid;
        else
            low = mid + 1;
    }
    m_listResults->insertItem(low, line);
}

// --- Progress bar ----------------------------------------------------------

void CHarklingDlg::SetProgressRangeBytes(std::uint64_t maximum)
{
    m_progressShift = 0;
    while ((maximum >> m_progressShift) > static_cast<std::uint64_t>(INT_MAX))
        ++m_progressShift;
    m_progress->setRange(0, static_cast<int>(maximum >> m_progressShift));
    m_progress->setValue(0);
}

void CHarklingDlg::SetProgressBytes(std::uint64_t position)
{
    const std::uint64_t scaled = position >> m_progressShift;
    const auto top = static_cast<std::uint64_t>(m_progress->maximum());
    m_progress->setValue(static_cast<int>(scaled < top ? scaled : top));
}

// --- Sample marks ----------------------------------------------------------

void CHarklingDlg::ClearSampleMarks()
{
    for (int i = 0; i < m_listSamples->count(); ++i) {
        QListWidgetItem* item = m_listSamples->item(i);
        item->setIcon(QIcon());
        item->setToolTip(QString());
    }
}

// --- Worker messages (dialog thread) ----------------------------------------

void CHarklingDlg::customEvent(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case search_event_type::kEvent:
        OnSearchEvent(static_cast<CSearchEventEvent*>(event)->message());
        return;
    case search_event_type::kDone:
        OnSearchDone(static_cast<CSearchDoneEvent*>(event)->message());
        return;
    case search_event_type::kProgress:
        OnSearchProgress(static_cast<CSearchProgressEvent*>(event)->message());
        return;
    case search_event_type::kSampleStatus:
        OnSampleStatus(static_cast<CSampleStatusEvent*>(event)->message());
        return;
    case search_event_type::kInputInfo:
        OnInputInfo(static_cast<CInputInfoEvent*>(event)->message());
        return;
    default:
        QDialog::customEvent(event);
    }
}

void CHarklingDlg::OnInputInfo(const InputInfo& info)
{
    if (info.tag == 0 || info.tag != m_nSearchTag)
        return;
    m_soundProgressRange = info.dataBytes;
    SetProgressRangeBytes(info.dataBytes);
}

void CHarklingDlg::OnSearchEvent(const SearchEvent& event)
{
    if (event.tag == 0 || event.tag != m_nSearchTag)
        return;
    // Named after the entry the pattern was learnt from, whatever the list
    // holds now.
    const std::string name = event.samplePath.empty()
                                 ? "pattern " + std::to_string(event.patternIndex)
                                 : event.samplePath;
    AddResultLine(QString::fromStdString(FormatResultLine(event.seconds, name)));
    ++m_nSearchResults;
}

void CHarklingDlg::OnSearchProgress(const SearchProgress& progress)
{
    if (progress.tag == 0 || progress.tag != m_nSearchTag)
        return;
    if (!m_bBlocksBegun) {  // learning is over
        m_bBlocksBegun = true;
        SetStatus(QStringLiteral("Searching %1...").arg(fileName(m_strSearchFile)));
    }
    SetProgressBytes(progress.position);
}

void CHarklingDlg::OnSampleStatus(const SampleStatus& status)
{
    if (status.tag == 0 || status.tag != m_nSearchTag)
        return;
    // The list may have changed since the search started: mark the entry
    // only while it still holds the same path.
    if (status.entry < 0 || status.entry >= m_listSamples->count())
        return;
    QListWidgetItem* item = m_listSamples->item(status.entry);
    if (item->text().toStdString() != status.path)
        return;
    if (status.learnt) {
        item->setIcon(m_iconLearnt);
        item->setToolTip(QStringLiteral("Learnt by the last search"));
    } else {
        ++m_nSamplesRefused;
        const QString reason = QString::fromStdString(status.reason);
        item->setIcon(m_iconRefused);
        item->setToolTip(QStringLiteral("Refused by the last search: %1").arg(reason));
        SetStatus(QStringLiteral("Sample %1 refused: %2").arg(fileName(status.path), reason));
    }
}

void CHarklingDlg::OnSearchDone(const SearchDone& done)
{
    if (done.tag == 0 || done.tag != m_nSearchTag)
        return;
    m_nSearchTag = 0;
    SetProgressBytes(0);
    const QString reason = QString::fromStdString(done.reason);
    switch (done.end) {
    case SearchEnd::Finished: {
        QString text = QStringLiteral("Search finished: %1 result(s), %2 sample(s) learnt")
                           .arg(m_nSearchResults)
                           .arg(done.learntCount);
        if (m_nSamplesRefused > 0)
            text += QStringLiteral(", %1 refused (see the sample's tooltip)").arg(m_nSamplesRefused);
        if (!reason.isEmpty())
            text += QStringLiteral("; ") + reason;
        SetStatus(text + QLatin1Char('.'));
        break;
    }
    case SearchEnd::Stopped:
        SetStatus(QStringLiteral("Search stopped."));
        break;
    case SearchEnd::NoSamples:
        SetStatus(QStringLiteral("Search ended: the sample list is empty."));
        break;
    case SearchEnd::InputRefused:
        SetStatus(QStringLiteral("Input %1 refused: %2").arg(fileName(m_strSearchFile), reason));
        break;
    case SearchEnd::InitFailed:
        SetStatus(QStringLiteral("Search ended: the detector could not be set up: %1").arg(reason));
        break;
    case SearchEnd::NothingLearnt:
        SetStatus(QStringLiteral("Search ended: %1.").arg(reason));
        break;
    }
}

// --- ISearchSink (worker thread: post only) ---------------------------------

void CHarklingDlg::PostInputInfo(const InputInfo& info)
{
    QCoreApplication::postEvent(this, new CInputInfoEvent(info));
}

void CHarklingDlg::PostSampleStatus(const SampleStatus& status)
{
    QCoreApplication::postEvent(this, new CSampleStatusEvent(status));
}

void CHarklingDlg::PostProgress(SearchTag tag, std::uint64_t position)
{
    QCoreApplication::postEvent(this, new CSearchProgressEvent(SearchProgress{tag, position}));
}

void CHarklingDlg::PostEvent(const SearchEvent& event)
{
    QCoreApplication::postEvent(this, new CSearchEventEvent(event));
}

void CHarklingDlg::PostDone(const SearchDone& done)
{
    QCoreApplication::postEvent(this, new CSearchDoneEvent(done));
}
