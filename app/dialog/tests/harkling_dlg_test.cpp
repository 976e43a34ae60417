// The dialog's controls and handlers, driven through its buttons, keys and
// synthetic drops with a fake file chooser; searches run for real on small
// generated files, or get their messages from the test.

#include "dialog_driver.h"
#include "dialog_settings.h"
#include "fake_audio_output.h"
#include "find_player.h"
#include "harkling_version.h"
#include "input_box.h"
#include "recent_inputs.h"
#include "recent_inputs_button.h"
#include "recording_filters.h"
#include "result_model.h"
#include "sample_list.h"
#include "search_event.h"
#include "spectrogram.h"
#include "spectrogram_view.h"
#include "synthetic_drop.h"
#include "test_recordings.h"
#include "timeline_widget.h"
#include "tone_codes.h"
#include "tune_dlg.h"

#include "sound_fixtures.h"

#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

class TestHarklingDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsTabOrderAndNoDefaultButton();
    void windowResizesAndResultsGrow();
    void thresholdLabelFollowsSlider_data();
    void thresholdLabelFollowsSlider();
    void enterNeverClosesAndEscOnlyStops();
    void closingAsksAboutUnexportedResults_data();
    void closingAsksAboutUnexportedResults();
    void closingDuringSearchStopsIt();
    void typedInputIsWhatIsSearched();
    void startDuringSearchKeepsItAndItsResults();
    void toneSearchRunsOnAWorkerAndStops();
    void toneProfileChoosesTheDetector();
    void toneCodesAreRead_data();
    void toneCodesAreRead();
    void toneSearchReportsTheCodesTyped();
    void recentInputsAreOfferedAndGoneOnesSaySo();
    void searchesUseEveryCoreAndTheOverlapChoice();
    void onlyACompletedSearchReplacesResults();
    void stoppedTuningLeavesNothingToTheNextSearch();
    void aCompletedSearchKeepsTheVerdictsOfTheSameFinds();
    void samplesAreCheckedWhenAdded();
    void thresholdCellTakesOnlyThresholds_data();
    void thresholdCellTakesOnlyThresholds();
    void relativePathsNameTheSameFileAbsolutely();
    void changingTheChannelChecksTheSamplesAgain();
    void refusedFilesSayWhatTheyAreAndWhy_data();
    void refusedFilesSayWhatTheyAreAndWhy();
    void choosersListTheReadableFormats();
    void tuneTableShowsTheBestRowAndListChecksFit();
    void duplicateSamplesAreRefused();
    void addSamplesStopsAtHundred();
    void deleteKeyAndClear();
    void tableSortsByAnyColumn();
    void timeOrderHoldsPastNinetyNineHours();
    void copyGivesLineOrTabbedRows();
    void exportWritesEveryFormatThroughTheCoreWriters_data();
    void exportWritesEveryFormatThroughTheCoreWriters();
    void exportedResultsNeedNoQuestion();
    void audacityLabelsGoToOneTrackPerInput();
    void reviewJudgesFiltersExportsAndTunes();
    void spectrogramPutsAToneInItsBin_data();
    void spectrogramPutsAToneInItsBin();
    void spectrogramShowsTheSelectedFindAndFollowsPlayback();
    void filesDropOnSampleListAndInputBox();
    void listenToFindAndSampleSpaceStops();
    void decodedFindsAreSeenAndHeardOnTheirChannel();
    void withoutAudioDeviceTheStatusSaysSo();
    void lateMessagesOfAStoppedSearchAreDropped();
    void progressBarRunsToTheEndOfAnyLength_data();
    void progressBarRunsToTheEndOfAnyLength();
    void timelineOfAnUnknownLengthSpansItsLevels();
    void levelTraceStandsOutOnADarkTheme();
    void timelineTicksAndLegend();
    void legendKeepsOffTheMarks();
    void zoomShowsAFindsNeighbourhoodInALongInput();
    void settingsRoundTrip();
    void openedFilesBecomeInputAndSamples();
    void listEditsDuringASearchCountForTheNextOne();
    void aboutAndHelpOpenAndClose_data();
    void aboutAndHelpOpenAndClose();

private:
    template <typename T>
    T* control(const char* name) const
    {
        return m_ui->control<T>(name);
    }
    void click(const char* name) { m_ui->click(name); }
    QStringList resultLines() const { return m_ui->resultLines(); }
    QString status() const { return control<QLabel>("IDC_STATUS")->text(); }
    void chooseInputAndSample();
    void startSearch();  // input and one sample chosen, Start pressed
    // A sound find of the running search, delivered as the worker would.
    void deliver(SearchTag tag, std::uint32_t seconds, const QString& sample, float score = 0.8f, int channel = 1,
                 float stretch = 1.0f);

    QTemporaryDir m_dir;
    TestRecordings m_rec;
    std::unique_ptr<CDialogDriver> m_ui;
    CHarklingDlg* m_dlg = nullptr;          // m_ui's
    CFakeFileChooser* m_chooser = nullptr;  // m_ui's
};

void TestHarklingDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(WriteTestRecordings(m_dir.path(), m_rec));
}

void TestHarklingDlg::init()
{
    m_ui = std::make_unique<CDialogDriver>();
    m_dlg = &m_ui->dlg();
    m_chooser = &m_ui->chooser();
}

void TestHarklingDlg::cleanup()
{
    m_ui->questions().discard = true;
    m_ui.reset();
}

void TestHarklingDlg::chooseInputAndSample()
{
    m_chooser->inputs << m_rec.input;
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
}

void TestHarklingDlg::startSearch()
{
    chooseInputAndSample();
    click("IDC_START_SEARCH");
}

void TestHarklingDlg::deliver(SearchTag tag, std::uint32_t seconds, const QString& sample, float score, int channel,
                              float stretch)
{
    SearchEvent event;
    event.tag = tag;
    event.channel = channel;
    event.seconds = seconds;
    event.sampleRate = 44100;
    event.endSample = std::uint64_t(seconds) * 44100 + 1000;
    event.patternSeconds = 2.0;
    event.score = score;
    event.stretch = stretch;
    event.samplePath = sample.toStdString();
    CSearchEventEvent message(event);
    QCoreApplication::sendEvent(&m_dlg->Session(), &message);
}

void TestHarklingDlg::controlsTabOrderAndNoDefaultButton()
{
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Harkling"));
    QVERIFY(!m_dlg->windowIcon().isNull());
    // No button answers Enter on its own: none is a default button.
    for (QPushButton* b : m_dlg->findChildren<QPushButton*>()) {
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    // Tab order follows the layout: top to bottom, left to right.
    const QStringList expected = {
        "IDC_ADD_SAMPLES",
        "IDC_DELETE_SAMPLE",
        "IDC_CLEAR_LIST",
        "IDC_SAMPLE_LIST",
        "IDC_THRESHOLD",
        "IDC_MATCHER",
        "IDC_CHANNEL",
        "IDC_KEEP_OVERLAPS",
        "IDC_IN_FILE",
        "IDC_BROWSE",
        "IDC_RECENT_INPUTS",
        "IDC_REVIEW_FILTER",
        "IDC_ZOOM_FIND",
        "IDC_WHOLE_INPUT",
        "IDC_CLEAR_RESULTS",
        "IDC_RESULT_LIST",
        "IDC_START_SEARCH",
        "IDC_TONE_SEARCH",
        "IDC_TONE_PROFILE",
        "IDC_TONE_CODES",
        "IDC_STOP",
        "IDC_EXPORT",
        "IDC_TUNE",
        "IDC_EXPORT_REVIEW",
        "IDC_EXPORT_REJECTED",
        "IDOK",
        "IDCANCEL",
    };
    QStringList chain;
    for (QWidget* w = m_dlg->nextInFocusChain(); w && w != m_dlg; w = w->nextInFocusChain()) {
        if (!w->objectName().startsWith("ID") || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (!chain.contains(w->objectName())) chain << w->objectName();
    }
    QCOMPARE(chain, expected);

    // Every button has its own Alt key, and no label shares it.
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    QSet<QChar> keys;
    QStringList texts;
    for (QAbstractButton* b : m_dlg->findChildren<QAbstractButton*>()) texts << b->text();
    for (QLabel* l : m_dlg->findChildren<QLabel*>()) texts << l->text();
    for (const QString& text : texts) {
        const int amp = text.indexOf('&');
        if (amp < 0 || amp + 1 >= text.size()) continue;
        const QChar key = text[amp + 1].toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys.insert(key);
    }
    for (QPushButton* b : m_dlg->findChildren<QPushButton*>()) {
        QVERIFY2(b->text().contains('&'), qPrintable(b->objectName()));
        if (!b->isEnabled() || b->objectName() == "IDOK" || b->objectName() == "IDCANCEL") continue;
        QSignalSpy pressed(b, &QPushButton::clicked);
        const QChar key = b->text()[b->text().indexOf('&') + 1].toUpper();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_dlg, Qt::Key(key.unicode()),
                        Qt::AltModifier);
        QTRY_VERIFY2(pressed.count() == 1, qPrintable(b->objectName()));  // an animated click
    }
    QVERIFY(m_dlg->isVisible());

    // Tab leaves the result table (with rows in it) for the next control.
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);
    deliver(m_dlg->CurrentSearchTag(), 7, m_rec.sample);
    click("IDC_STOP");
    m_ui->table()->setFocus();
    m_ui->table()->SelectRow(0);
    QTest::keyClick(m_ui->table(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != m_ui->table());
}

void TestHarklingDlg::windowResizesAndResultsGrow()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    QVERIFY(m_dlg->minimumSize() != m_dlg->maximumSize());
    auto* table = m_ui->table();
    const QSize before = table->size();
    m_dlg->resize(m_dlg->width() + 300, m_dlg->height() + 200);
    QTRY_VERIFY(table->width() > before.width());
    QVERIFY(table->height() > before.height());
}

void TestHarklingDlg::thresholdLabelFollowsSlider_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("threshold");
    QTest::newRow("start") << CHarklingDlg::kThresholdStart << "Match threshold 0.70" << 0.7;
    QTest::newRow("right end") << 20 << "Match threshold 1.00" << 1.0;
    // 0.00 would take every block for a find: the slider stops at 0.05.
    QTest::newRow("left end") << 0 << "Match threshold 0.05" << 0.05;
    QTest::newRow("odd step") << 7 << "Match threshold 0.35" << 0.35;
}

void TestHarklingDlg::thresholdLabelFollowsSlider()
{
    QFETCH(int, value);
    QFETCH(QString, label);
    QFETCH(double, threshold);
    auto* slider = control<QSlider>("IDC_THRESHOLD");
    QCOMPARE(slider->value(), CHarklingDlg::kThresholdStart);
    slider->setValue(value);
    QCOMPARE(control<QLabel>("IDC_THRESHOLD_TEXT")->text().remove('&'), label);
    QCOMPARE(m_dlg->Threshold(), threshold);
}

void TestHarklingDlg::enterNeverClosesAndEscOnlyStops()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 5, m_rec.sample);

    // Enter in the input box, on a focused button, on the table: the
    // window stays, the search runs on.
    const char* targets[] = {"IDC_IN_FILE", "IDOK", "IDCANCEL", "IDC_RESULT_LIST"};
    for (const char* name : targets) {
        QWidget* target = control<QWidget>(name);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QVERIFY2(m_dlg->isVisible(), name);
    }
    QVERIFY(m_dlg->IsSearching());
    QCOMPARE(m_ui->questions().discardCalls, 0);

    // Esc stops the search and keeps the window and its result.
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    QVERIFY(!m_dlg->IsSearching());
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(resultLines().size(), 1);

    // Esc with nothing running does nothing at all.
    QTest::keyClick(control<QWidget>("IDC_IN_FILE"), Qt::Key_Escape);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_ui->questions().discardCalls, 0);
    QCOMPARE(resultLines().size(), 1);
}

void TestHarklingDlg::closingAsksAboutUnexportedResults_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << "ok" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    QTest::newRow("ctrl+q") << "ctrl+q" << int(QDialog::Rejected);
}

void TestHarklingDlg::closingAsksAboutUnexportedResults()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 5, m_rec.sample);
    deliver(tag, 9, m_rec.sample);
    auto close = [&] {
        if (how == "ok")
            click("IDOK");
        else if (how == "cancel")
            click("IDCANCEL");
        else if (how == "close")
            m_dlg->close();
        else
            QTest::keyClick(m_dlg, Qt::Key_Q, Qt::ControlModifier);
    };

    // "No": the window, the search and the results stay.
    CFakeQuestions& questions = m_ui->questions();
    questions.discard = false;
    close();
    QCOMPARE(questions.discardCalls, 1);
    QCOMPARE(questions.lastCount, 2);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(m_dlg->IsSearching());
    QCOMPARE(resultLines().size(), 2);

    // "Discard": the search stops and the window closes.
    questions.discard = true;
    close();
    QCOMPARE(questions.discardCalls, 2);
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!m_dlg->IsSearching());
    QCOMPARE(m_dlg->result(), result);
}

void TestHarklingDlg::closingDuringSearchStopsIt()
{
    // No results yet: nothing to ask; the close stops the worker.
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    startSearch();
    QVERIFY(m_dlg->IsSearching());
    click("IDCANCEL");
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!m_dlg->IsSearching());
    QCOMPARE(m_ui->questions().discardCalls, 0);
    // The worker is gone: nothing more arrives.
    QTest::qWait(100);
    QCOMPARE(control<QProgressBar>("IDC_PROGRESS")->value(), 0);
    QVERIFY(resultLines().isEmpty());
}

void TestHarklingDlg::typedInputIsWhatIsSearched()
{
    // Browse to the real input, then type another path over it: the search
    // reads the typed one (here the 0.5 s sample, which an input refuses).
    m_chooser->inputs << m_rec.input;
    click("IDC_BROWSE");
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    auto* box = control<CInputBox>("IDC_IN_FILE");
    box->selectAll();
    QTest::keyClicks(box, m_rec.shortSample);
    QCOMPARE(m_dlg->InFile(), m_rec.shortSample);
    click("IDC_START_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    QTRY_VERIFY(!m_dlg->IsSearching());
    QVERIFY2(status().contains(QFileInfo(m_rec.shortSample).fileName()), qPrintable(status()));
    QVERIFY2(status().contains("one second"), qPrintable(status()));

    // Typed from scratch, with blanks around it: searched as typed.
    box->clear();
    QTest::keyClicks(box, "  " + m_rec.input + " ");
    click("IDC_START_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 120000);
    QVERIFY2(status().startsWith("Search finished"), qPrintable(status()));
    QVERIFY(m_dlg->Results().rowCount() > 0);
    for (const ResultRow& row : m_dlg->Results().Rows()) QCOMPARE(row.input, m_rec.input);
}

void TestHarklingDlg::startDuringSearchKeepsItAndItsResults()
{
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 4, m_rec.sample);
    auto* start = control<QPushButton>("IDC_START_SEARCH");
    QVERIFY(!start->isEnabled());
    QVERIFY(!control<QPushButton>("IDC_TONE_SEARCH")->isEnabled());
    QVERIFY(control<QPushButton>("IDC_STOP")->isEnabled());

    // A double click on Start, F5 and the handler itself: the search runs on.
    QTest::mouseDClick(start, Qt::LeftButton);
    QTest::keyClick(m_dlg, Qt::Key_F5);
    m_dlg->OnStartSearch();
    m_dlg->OnToneSearch();
    QVERIFY(m_dlg->IsSearching());
    QCOMPARE(m_dlg->CurrentSearchTag(), tag);
    QCOMPARE(resultLines().size(), 1);

    click("IDC_STOP");
    QVERIFY(!m_dlg->IsSearching());
    QVERIFY(start->isEnabled());
    QCOMPARE(resultLines().size(), 1);  // Stop keeps what was found
}

void TestHarklingDlg::toneSearchRunsOnAWorkerAndStops()
{
    m_chooser->inputs << m_rec.input;
    click("IDC_BROWSE");
    // The click returns at once: the search runs on its worker, and its
    // end arrives as a message.
    click("IDC_TONE_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    QVERIFY(control<QPushButton>("IDC_STOP")->isEnabled());
    click("IDC_STOP");
    QVERIFY(!m_dlg->IsSearching());
    QTest::qWait(50);  // its late messages are dropped
    QVERIFY(resultLines().isEmpty());
    QVERIFY2(status().contains("stopped"), qPrintable(status()));

    // Run to its end twice: the code is listed once, not once per search.
    for (int run = 0; run < 2; ++run) {
        click("IDC_TONE_SEARCH");
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    }
    const QString expected =
        QStringLiteral("00:00:%1      tone code 5695").arg(int(m_rec.codeEnds), 2, 10, QLatin1Char('0'));
    QCOMPARE(resultLines(), QStringList{expected});
    QVERIFY2(status().contains("found 1 time(s)"), qPrintable(status()));
}

// The combo beside Tone Search picks the profile: the code dialled as 20 ms
// keys is heard by the exact detector and not by the telephone one, whose
// norms reject tones under 23 ms.
void TestHarklingDlg::toneProfileChoosesTheDetector()
{
    using namespace testdata;
    Signal input = BrownNoise(SampleCount(5.0, 44100), 150.0, 5);
    MixAt(input, DtmfDial("5695", 0.02, 0.02, 6000.0, 44100), SampleCount(2.0, 44100));
    const QString path = m_dir.path() + QStringLiteral("/short-keys.wav");
    QVERIFY(WriteWav16(path.toStdString(), ToPcm16(input), 1, 44100));
    m_chooser->inputs << path;
    click("IDC_BROWSE");
    auto* profile = control<QComboBox>("IDC_TONE_PROFILE");
    QCOMPARE(profile->currentText(), QStringLiteral("Exact tones"));
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    QCOMPARE(resultLines(), QStringList{QStringLiteral("00:00:02      tone code 5695")});

    profile->setCurrentIndex(profile->findText(QStringLiteral("Telephone tones")));
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    QVERIFY(resultLines().isEmpty());
}

void TestHarklingDlg::toneCodesAreRead_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("problem");  // the start of the reason, "" for none
    QTest::newRow("empty: the default code") << "" << QStringList{"5695"} << "";
    QTest::newRow("blanks only") << "  , " << QStringList{"5695"} << "";
    QTest::newRow("commas and blanks") << " 5695, *12# 0" << QStringList{"5695", "*12#", "0"} << "";
    QTest::newRow("a-d are keys") << "abcd" << QStringList{"ABCD"} << "";
    QTest::newRow("a repeat counts once") << "5695 5695" << QStringList{"5695"} << "";
    QTest::newRow("not a key") << "5695 12E" << QStringList{} << "12E: not a key";
    QTest::newRow("too long") << QString(256, '1') << QStringList{} << QString(256, '1') + ": a code has at most";
}

void TestHarklingDlg::toneCodesAreRead()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    QFETCH(QString, problem);
    const ToneCodesEntry entry = ParseToneCodes(typed);
    QStringList read;
    for (const std::string& code : entry.codes) read << QString::fromStdString(code);
    QCOMPARE(read, codes);
    QVERIFY2(problem.isEmpty() ? entry.problem.isEmpty() : entry.problem.startsWith(problem),
             qPrintable(entry.problem));
}

// The box beside Tone Search holds the codes reported: each found where its
// last key ends; a code that cannot be searched for refuses the search.
void TestHarklingDlg::toneSearchReportsTheCodesTyped()
{
    m_chooser->inputs << m_rec.input;
    click("IDC_BROWSE");
    auto* codes = control<QLineEdit>("IDC_TONE_CODES");
    QTest::keyClicks(codes, "569x, 5695");  // the box lets no other character in
    QCOMPARE(codes->text(), QStringLiteral("569, 5695"));
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    const QStringList lines = resultLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.contains(
                 QStringLiteral("00:00:%1      tone code 5695").arg(int(m_rec.codeEnds), 2, 10, QLatin1Char('0'))),
             qPrintable(lines.join('|')));
    QVERIFY2(lines.filter(QRegularExpression("tone code 569$")).size() == 1, qPrintable(lines.join('|')));
    QVERIFY2(status().startsWith("Tone search finished: codes 569, 5695 found 2 time(s)"), qPrintable(status()));

    codes->setText("5695 12E");  // pasted past the box's check
    click("IDC_TONE_SEARCH");
    QVERIFY(!m_dlg->IsSearching());
    QVERIFY2(status().startsWith("Tone codes refused: 12E: not a key"), qPrintable(status()));
    QCOMPARE(resultLines(), lines);
}

// Recent: the inputs browsed to, dropped or searched, newest first; one no
// longer on disk is shown as such and cannot be chosen, and can be forgotten.
void TestHarklingDlg::recentInputsAreOfferedAndGoneOnesSaySo()
{
    auto* recent = control<QPushButton>("IDC_RECENT_INPUTS");
    QVERIFY(!recent->isEnabled());
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.wav");
    const QString amp = dir.filePath("rock & roll.wav");
    QVERIFY(QFile::copy(m_rec.input, gone) && QFile::copy(m_rec.input, amp));
    m_chooser->inputs << gone;
    click("IDC_BROWSE");
    QVERIFY(dropFiles(control<CInputBox>("IDC_IN_FILE"), {amp}));
    control<QLineEdit>("IDC_IN_FILE")->setText(m_rec.input);  // typed, then searched
    click("IDC_TONE_SEARCH");
    click("IDC_STOP");
    QVERIFY(recent->isEnabled());
    QVERIFY(QFile::remove(gone));

    const auto entries = [this] {
        QList<QAction*> listed;
        for (QAction* a : control<CRecentInputsButton>("IDC_RECENT_INPUTS")->Menu()->actions())
            if (a->data().isValid()) listed << a;
        return listed;
    };
    QList<QAction*> listed = entries();
    QStringList paths;
    for (QAction* a : listed) paths << a->data().toString();
    QCOMPARE(paths, (QStringList{m_rec.input, amp, gone}));
    QVERIFY(listed[1]->isEnabled() && listed[1]->text().contains("rock && roll.wav"));
    QVERIFY(!listed[2]->isEnabled());
    QVERIFY2(listed[2]->text().endsWith("(no longer there)"), qPrintable(listed[2]->text()));

    listed[1]->trigger();
    QCOMPARE(m_dlg->InFile(), amp);
    QCOMPARE(entries().front()->data().toString(), amp);  // chosen: newest again
    control<CRecentInputsButton>("IDC_RECENT_INPUTS")->Menu()->findChild<QAction*>("IDM_FORGET_MISSING")->trigger();
    QCOMPARE(m_dlg->CurrentSettings().recentInputs, (QStringList{amp, m_rec.input}));
    QVERIFY(!control<CRecentInputsButton>("IDC_RECENT_INPUTS")->Menu()->findChild<QAction*>("IDM_FORGET_MISSING"));

    // At most ten, each once, newest first.
    CRecentInputs ten;
    for (int i = 0; i < 12; ++i) ten.Note(QStringLiteral("/in/%1.wav").arg(i));
    ten.Note(QStringLiteral("/in/5.wav"));
    QCOMPARE(ten.Paths().size(), CRecentInputs::kMost);
    QCOMPARE(ten.Paths().mid(0, 3), (QStringList{"/in/5.wav", "/in/11.wav", "/in/10.wav"}));
    QVERIFY(!ten.Paths().contains("/in/1.wav"));
}

// Start Search runs the matchers on every core, as the command line does,
// and keeps overlapping finds only when asked (the matchers that arbitrate
// them; the envelope matcher has none to keep).
void TestHarklingDlg::searchesUseEveryCoreAndTheOverlapChoice()
{
    auto* keep = control<QCheckBox>("IDC_KEEP_OVERLAPS");
    auto* matcher = control<QComboBox>("IDC_MATCHER");
    QVERIFY(!keep->isEnabled());
    QVERIFY(!m_dlg->RequestFor(m_rec.input).keepOverlaps);
    matcher->setCurrentIndex(matcher->findData(int(SoundMatcherKind::Spectral)));
    QVERIFY(keep->isEnabled());
    keep->setChecked(true);
    const SoundSearchRequest request = m_dlg->RequestFor(m_rec.input);
    QVERIFY(request.keepOverlaps);
    QCOMPARE(request.matchThreads, std::max(1u, std::thread::hardware_concurrency()));
}

// Only a search that reads its input to the end replaces that input's
// results of its kind; a refused or stopped one keeps them (or, stopped,
// asks), and results of other inputs and of the other kind always stay.
void TestHarklingDlg::onlyACompletedSearchReplacesResults()
{
    const QString moving = m_dir.filePath("moving.wav");
    const QString away = m_dir.filePath("moved-away.wav");
    QFile::remove(moving);
    QFile::remove(away);
    QVERIFY(QFile::copy(m_rec.input, moving));
    m_chooser->inputs << moving;
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
    CFakeQuestions& questions = m_ui->questions();
    const QString tone =
        QStringLiteral("00:00:%1      tone code 5695").arg(int(m_rec.codeEnds), 2, 10, QLatin1Char('0'));
    const auto sound = [&](int seconds) {
        return QStringLiteral("00:00:%1      ").arg(seconds, 2, 10, QLatin1Char('0')) + m_rec.sample;
    };
    // The table's order: by time (below 100 hours the lines' text order).
    const auto sorted = [](QStringList lines) {
        lines.sort();
        return lines;
    };
    const auto stoppedSearchFinding = [&](int seconds) {
        click("IDC_START_SEARCH");
        deliver(m_dlg->CurrentSearchTag(), std::uint32_t(seconds), m_rec.sample);
        click("IDC_STOP");
    };

    // Stopped with nothing earlier: what it found stays. A tone search of
    // the same input adds its own kind.
    click("IDC_START_SEARCH");
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);
    deliver(m_dlg->CurrentSearchTag(), 13, m_rec.sample);
    click("IDC_STOP");
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    const QStringList first = sorted({sound(5), tone, sound(13)});
    QCOMPARE(resultLines(), first);
    const CResultModel& model = m_dlg->Results();
    for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.Text(row, CResultModel::kColInput), moving);
    QCOMPARE(questions.keepCalls, 0);

    // Stopped over earlier results: the user is asked; "keep earlier".
    stoppedSearchFinding(7);
    QCOMPARE(questions.keepCalls, 1);
    QCOMPARE(questions.lastEarlier, 2);
    QCOMPARE(questions.lastFound, 1);
    QCOMPARE(resultLines(), first);
    QVERIFY2(status().contains("2 earlier result(s)"), qPrintable(status()));

    // Refused: the input moved away, or another input refused. Nothing goes.
    QVERIFY(QFile::rename(moving, away));
    click("IDC_START_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QVERIFY2(status().startsWith("Input moving.wav refused"), qPrintable(status()));
    QCOMPARE(resultLines(), first);
    QVERIFY(control<QPushButton>("IDC_EXPORT")->isEnabled());
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QCOMPARE(resultLines(), first);
    control<CInputBox>("IDC_IN_FILE")->setText(m_rec.shortSample);
    click("IDC_START_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QCOMPARE(resultLines(), first);

    // Stopped, "keep new": its finds replace the earlier sound results only.
    QVERIFY(QFile::rename(away, moving));
    control<CInputBox>("IDC_IN_FILE")->setText(moving);
    questions.keepNew = true;
    stoppedSearchFinding(7);
    QCOMPARE(resultLines(), sorted({sound(7), tone}));

    // Read to the end: the search's own finds replace the earlier ones.
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 120000);
    QVERIFY2(status().startsWith("Search finished: 2 result(s)"), qPrintable(status()));
    QCOMPARE(resultLines(), sorted({sound(int(m_rec.soundEnds[0])), tone, sound(int(m_rec.soundEnds[1]))}));
    QCOMPARE(questions.keepCalls, 2);
}

// The tuning record belongs to its run: Tune, Stop, then Start Search ends
// as a search, not as the stopped tuning.
void TestHarklingDlg::stoppedTuningLeavesNothingToTheNextSearch()
{
    const QString labels = m_dir.filePath("truth.txt");
    {
        QFile file(labels);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("%1\t%2\tsample-bursts\n").arg(m_rec.soundEnds[0] - 2.4).arg(m_rec.soundEnds[0]).toUtf8());
    }
    chooseInputAndSample();
    m_chooser->annotations = labels;
    click("IDC_TUNE");
    QCOMPARE(m_dlg->Session().CurrentMode(), CSearchSession::Mode::Tune);
    click("IDC_STOP");
    QVERIFY(!m_dlg->IsSearching());
    click("IDC_START_SEARCH");
    QCOMPARE(m_dlg->Session().CurrentMode(), CSearchSession::Mode::Search);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 120000);
    QVERIFY2(status().startsWith("Search finished: 2 result(s)"), qPrintable(status()));
    QCOMPARE(m_ui->questions().tuningCalls, 0);
    QCOMPARE(resultLines().size(), 2);
}

void TestHarklingDlg::thresholdCellTakesOnlyThresholds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");  // "0.60": the cell keeps what it held
    QTest::newRow("a number in range") << "0.5"
                                       << "0.50";
    QTest::newRow("the top") << "1"
                             << "1.00";
    QTest::newRow("the bottom") << "0.05"
                                << "0.05";
    QTest::newRow("blanks around it") << " 0.25 "
                                      << "0.25";
    QTest::newRow("words") << "abc"
                           << "0.60";
    QTest::newRow("a comma") << "0,5"
                             << "0.60";
    QTest::newRow("above one") << "1.5"
                               << "0.60";
    QTest::newRow("negative") << "-0.2"
                              << "0.60";
    QTest::newRow("below the bottom") << "0.04"
                                      << "0.60";
    QTest::newRow("nothing: the slider's") << ""
                                           << "";
}

void TestHarklingDlg::thresholdCellTakesOnlyThresholds()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    list->SetThreshold(0, 0.6f);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    QTreeWidgetItem* item = list->topLevelItem(0);
    list->editItem(item, CSampleList::kColThreshold);
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = list->findChild<QLineEdit*>()) != nullptr);
    // As typed or pasted: setText passes by the editor's own key filter.
    editor->setText(typed);
    // Enter commits (queued) and closes the editor; a text that is no
    // threshold closes it too, or is left in it: Esc then.
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    if (open && open->isVisible()) QTest::keyClick(open, Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
    QCOMPARE(item->text(CSampleList::kColThreshold), shown);
    // What the search takes is what the cell shows.
    const std::optional<float> used = list->Threshold(0);
    QCOMPARE(used.has_value(), !shown.isEmpty());
    if (used) QCOMPARE(QString::number(double(*used), 'f', 2), shown);
}

void TestHarklingDlg::relativePathsNameTheSameFileAbsolutely()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString sampleName = QFileInfo(m_rec.sample).fileName();
    m_chooser->samples << QStringList{sampleName, m_rec.sample, "./sub/../" + sampleName};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(list->Paths(), QStringList{m_rec.sample});
    control<CInputBox>("IDC_IN_FILE")->setText(QFileInfo(m_rec.input).fileName());
    QCOMPARE(m_dlg->InFile(), m_rec.input);
    click("IDC_START_SEARCH");
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);
    click("IDC_STOP");
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(m_dlg->Results().Row(0).input, m_rec.input);
    // Browsed to, the same file is the same input: its search asks about the
    // earlier result instead of listing a second input.
    m_chooser->inputs << m_rec.input;
    click("IDC_BROWSE");
    click("IDC_START_SEARCH");
    deliver(m_dlg->CurrentSearchTag(), 9, m_rec.sample);
    click("IDC_STOP");
    QCOMPARE(m_ui->questions().keepCalls, 1);
    QCOMPARE(resultLines().size(), 1);
}

void TestHarklingDlg::aCompletedSearchKeepsTheVerdictsOfTheSameFinds()
{
    CResultModel model;
    const auto find = [](std::uint64_t run, std::uint64_t endSample, const char* sample, const char* input) {
        ResultRow r;
        r.run = run;
        r.sound.endSample = endSample;
        r.sound.sample = sample;
        r.input = QString::fromLatin1(input);
        return r;
    };
    model.Add(find(1, 1000, "a.wav", "in.wav"));
    model.Add(find(1, 2000, "a.wav", "in.wav"));
    model.Add(find(1, 1000, "a.wav", "other.wav"));
    model.SetVerdict(0, Verdict::Accepted);
    model.SetVerdict(1, Verdict::Rejected);
    model.SetVerdict(2, Verdict::Rejected);
    model.Add(find(2, 1000, "a.wav", "in.wav"));  // the same find again
    model.Add(find(2, 1000, "b.wav", "in.wav"));  // same place, other sample
    QCOMPARE(model.KeepOnlyRun(ResultKind::Sound, "in.wav", 2), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.Row(0).input, QStringLiteral("other.wav"));  // other inputs stay
    QCOMPARE(model.Row(1).verdict, Verdict::Accepted);
    QCOMPARE(model.Row(2).verdict, Verdict::Unreviewed);
}

void TestHarklingDlg::samplesAreCheckedWhenAdded()
{
    const QString missing = m_dir.path() + "/no-such-sample.wav";
    m_chooser->samples << QStringList{m_rec.sample, m_rec.shortSample, missing};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(list->Count(), 3);
    struct Row {
        int entry;
        bool usable;
        const char* says;
    };
    const Row rows[] = {{0, true, "OK, 2.40 s"}, {1, false, "one second"}, {2, false, "cannot"}};
    for (const Row& r : rows) {
        const QString text = list->CheckText(r.entry);
        QVERIFY2(list->IsUsable(r.entry) == r.usable, qPrintable(text));
        QVERIFY2(text.contains(r.says), qPrintable(text));
        // Shown beside the path, not only in a tooltip.
        QVERIFY(!list->topLevelItem(r.entry)->text(CSampleList::kColCheck).isEmpty());
    }
    QVERIFY2(status().contains("cannot be learnt"), qPrintable(status()));
    QVERIFY2(status().contains("sample-short.wav"), qPrintable(status()));
}

void TestHarklingDlg::changingTheChannelChecksTheSamplesAgain()
{
    m_chooser->samples << QStringList{m_rec.stereoSample, m_rec.sample};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    auto* choice = control<QComboBox>("IDC_CHANNEL");
    QCOMPARE(choice->currentData().toString(), QStringLiteral("0"));
    QVERIFY(list->IsUsable(0) && list->IsUsable(1));
    // A stereo sample has no third channel; a mono one is heard as it is.
    choice->setCurrentIndex(choice->findData(QStringLiteral("2")));
    QVERIFY(!list->IsUsable(0));
    QVERIFY2(list->CheckText(0).contains("no channel 2"), qPrintable(list->CheckText(0)));
    QVERIFY2(list->IsUsable(1), qPrintable(list->CheckText(1)));
    QVERIFY2(status().contains("checked again"), qPrintable(status()));
    choice->setCurrentIndex(choice->findData(QStringLiteral("mix")));
    QVERIFY2(list->IsUsable(0), qPrintable(list->CheckText(0)));
    QVERIFY(m_dlg->Channel().mix);
}

void TestHarklingDlg::refusedFilesSayWhatTheyAreAndWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");  // "": libsndfile does not know it
    QTest::addColumn<QString>("why");
    QTest::newRow("4 kHz WAV") << "low.wav"
                               << "WAV Signed 16 bit PCM, 4000 Hz, 1 channel, 2.00 s"
                               << "WAV Signed 16 bit PCM, sample rate 4000 Hz, outside 8000..384000 Hz";
    QTest::newRow("text named .wav") << "text.wav"
                                     << ""
                                     << "not a RIFF/WAVE file; libsndfile: cannot be read: Format not recognised";
}

void TestHarklingDlg::refusedFilesSayWhatTheyAreAndWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QString, why);
    const QString path = m_dir.filePath(name);
    if (what.isEmpty())
        QVERIFY(testdata::SaveBytes(path.toStdString(), testdata::Bytes(400, 'x')));
    else
        QVERIFY(testdata::WriteWav16(path.toStdString(), std::vector<std::int16_t>(8000, 1000), 1, 4000));

    // As a sample: the reason beside it and in the status line, what the
    // file is in the tooltips.
    m_chooser->samples << QStringList{path};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    QVERIFY(!list->IsUsable(0));
    QVERIFY2(list->CheckText(0).contains(why), qPrintable(list->CheckText(0)));
    QVERIFY2(status().contains(name + " cannot be learnt: " + why), qPrintable(status()));
    const QString pathTip = list->topLevelItem(0)->toolTip(CSampleList::kColSample);
    const QString checkTip = list->topLevelItem(0)->toolTip(CSampleList::kColCheck);
    QVERIFY2(pathTip.startsWith(path) && pathTip.contains(what), qPrintable(pathTip));
    QVERIFY2(checkTip.contains(why) && checkTip.contains(what), qPrintable(checkTip));
    QCOMPARE(pathTip.contains(QLatin1Char('\n')), !what.isEmpty());

    // As the input: what it is once chosen, why when a search refuses it.
    m_chooser->inputs << path;
    click("IDC_BROWSE");
    const QString said = what.isEmpty() ? QStringLiteral("does not know this file") : what;
    QVERIFY2(status().contains(said), qPrintable(status()));
    QVERIFY(control<CInputBox>("IDC_IN_FILE")->toolTip().contains(what));
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QCOMPARE(status(), QStringLiteral("Tone search: %1 refused: %2").arg(name, why));
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QCOMPARE(status(), QStringLiteral("Input %1 refused: %2").arg(name, why));
}

void TestHarklingDlg::tuneTableShowsTheBestRowAndListChecksFit()
{
    // 96 thresholds, the best (0.80) far down the list: it is in view and
    // selected when the table opens, and the table fills its width.
    TuneTable table;
    table.samples = {"/a/long/folder/name/sample-chime.wav"};
    for (int step = 5; step <= 100; ++step) {
        TuneRow row;
        row.threshold = float(step) / 100.0f;
        row.counts = {step == 80 ? 4 : 3, step == 80 ? 0 : 1, step == 80 ? 0 : 1};
        table.rows.push_back(row);
        if (step == 80) table.best = row;
    }
    TuneRow own = table.best;
    own.sample = 0;
    table.bestPerSample = {own};
    table.unknownLabels = {"sample-chmie"};
    CTuneDlg tune(table);
    tune.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tune));
    auto* view = tune.findChild<QTableWidget*>("IDC_TUNE_TABLE");
    QVERIFY(view);
    const int best = 80 - 5;
    QCOMPARE(view->item(best, 0)->text(), QStringLiteral("0.80"));
    QVERIFY(view->item(best, 0)->isSelected());
    // In the middle, with the thresholds either side of it in view.
    const auto offCentre = [&] {
        return std::abs(view->visualItemRect(view->item(best, 0)).center().y() - view->viewport()->rect().center().y());
    };
    QTRY_VERIFY2(offCentre() <= 2 * view->rowHeight(best), qPrintable(QString::number(offCentre())));
    int used = 0;
    for (int c = 0; c < view->columnCount(); ++c) used += view->columnWidth(c);
    QVERIFY2(used >= view->viewport()->width() - 2, qPrintable(QString::number(used)));
    // The best thresholds in words, and a label that named no sample.
    const QString said = tune.findChild<QLabel*>("IDC_TUNE_BEST")->text();
    QVERIFY2(said.startsWith("Best threshold for all samples: 0.80") && said.contains("sample-chime.wav: 0.80") &&
                 said.contains("\u201csample-chmie\u201d"),
             qPrintable(said));

    // The sample list at the window's first size: a check's words are not
    // cut where the threshold column has room to spare.
    chooseInputAndSample();
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    list->SetCheck(0, true, QStringLiteral("learnt by the last search"));
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    const int needed = list->fontMetrics().horizontalAdvance(list->CheckText(0)) + list->iconSize().width() + 12;
    QVERIFY2(list->columnWidth(CSampleList::kColCheck) >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(list->columnWidth(CSampleList::kColCheck)).arg(needed)));
    QVERIFY(list->columnWidth(CSampleList::kColThreshold) < list->columnWidth(CSampleList::kColCheck));
}

void TestHarklingDlg::choosersListTheReadableFormats()
{
    const QStringList filters = RecordingNameFilters();
    QVERIFY(filters.size() > 3);
    // First every readable format at once, last all files.
    QVERIFY2(filters.front().startsWith("Recordings ("), qPrintable(filters.front()));
    for (const char* ext : {"*.wav", "*.flac", "*.ogg", "*.mp3", "*.aiff", "*.caf"})
        QVERIFY2(filters.front().contains(QLatin1String(ext)), ext);
    QCOMPARE(filters.back(), QStringLiteral("All files (*)"));
    QVERIFY(filters.filter(QStringLiteral("(*.flac)")).size() == 1);
}

void TestHarklingDlg::duplicateSamplesAreRefused()
{
    m_chooser->samples << QStringList{m_rec.sample, m_rec.sample} << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(list->Count(), 1);
    QVERIFY2(status().contains("already listed"), qPrintable(status()));
    click("IDC_ADD_SAMPLES");
    QCOMPARE(list->Count(), 1);
    QVERIFY2(status().contains("already listed") && status().contains("sample-bursts.wav"), qPrintable(status()));
}

void TestHarklingDlg::addSamplesStopsAtHundred()
{
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    click("IDC_ADD_SAMPLES");  // cancelled
    QCOMPARE(list->Count(), 0);

    QStringList many;
    for (int i = 0; i < CHarklingDlg::kMaxSamples + 3; ++i) many << QStringLiteral("/s/%1.wav").arg(i);
    m_chooser->samples << many;
    click("IDC_ADD_SAMPLES");
    QCOMPARE(list->Count(), CHarklingDlg::kMaxSamples);
    QCOMPARE(list->Path(0), QStringLiteral("/s/0.wav"));  // in the order chosen
    QVERIFY2(status().contains("3 not added"), qPrintable(status()));

    click("IDC_ADD_SAMPLES");  // full: no file dialog at all
    QCOMPARE(m_chooser->sampleCalls, 2);
    QVERIFY(status().contains("at most 100"));
}

void TestHarklingDlg::deleteKeyAndClear()
{
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    m_chooser->samples << QStringList{"/s/0.wav", "/s/1.wav", "/s/2.wav", "/s/3.wav"};
    click("IDC_ADD_SAMPLES");

    click("IDC_DELETE_SAMPLE");  // nothing selected
    QCOMPARE(list->Count(), 4);

    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    list->setFocus();
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(3)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->Paths(), (QStringList{"/s/0.wav", "/s/2.wav"}));

    list->topLevelItem(0)->setSelected(true);
    click("IDC_DELETE_SAMPLE");
    QCOMPARE(list->Paths(), QStringList{"/s/2.wav"});

    // Clear List and Delete are undone by Ctrl+Z, own thresholds and all.
    list->SetThreshold(0, 0.4f);
    click("IDC_CLEAR_LIST");
    QCOMPARE(list->Count(), 0);
    QVERIFY2(status().contains("Ctrl+Z"), qPrintable(status()));
    QTest::keyClick(m_dlg, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->Paths(), QStringList{"/s/2.wav"});
    QCOMPARE(list->Threshold(0), std::optional<float>(0.4f));
    QTest::keyClick(m_dlg, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->Paths(), (QStringList{"/s/0.wav", "/s/2.wav"}));
    QTest::keyClick(m_dlg, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->Paths(), (QStringList{"/s/0.wav", "/s/1.wav", "/s/2.wav", "/s/3.wav"}));
    QTest::keyClick(m_dlg, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->Count(), 4);
    QCOMPARE(status(), QStringLiteral("Nothing to undo."));
}

void TestHarklingDlg::tableSortsByAnyColumn()
{
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 3725, "/r/a.wav", 0.75f);
    deliver(tag, 12, "/s/zeta.wav", 0.95f);
    deliver(tag, 12, "/s/alpha.wav", 0.71f);
    deliver(tag, 65, "/s/b.wav", 0.88f);
    deliver(tag + 7, 1, "/other/search.wav");  // not the running search
    deliver(0, 2, "/no/search.wav");
    click("IDC_STOP");

    // At first by time, then path: the order of the command line's lines.
    QCOMPARE(resultLines(), (QStringList{"00:00:12      /s/alpha.wav", "00:00:12      /s/zeta.wav",
                                         "00:01:05      /s/b.wav", "01:02:05      /r/a.wav"}));
    struct Sort {
        int column;
        Qt::SortOrder order;
        QStringList firstAndLast;
    };
    const Sort sorts[] = {
        {CResultModel::kColScore, Qt::DescendingOrder, {"00:00:12      /s/zeta.wav", "00:00:12      /s/alpha.wav"}},
        {CResultModel::kColSample, Qt::AscendingOrder, {"01:02:05      /r/a.wav", "00:00:12      /s/zeta.wav"}},
        {CResultModel::kColEnd, Qt::DescendingOrder, {"01:02:05      /r/a.wav", "00:00:12      /s/zeta.wav"}},
        // Ties keep the order they had (alpha before zeta since the sample sort).
        {CResultModel::kColStart, Qt::AscendingOrder, {"00:00:12      /s/alpha.wav", "01:02:05      /r/a.wav"}},
    };
    for (const Sort& s : sorts) {
        m_ui->table()->sortByColumn(s.column, s.order);
        const QStringList lines = resultLines();
        QCOMPARE((QStringList{lines.front(), lines.back()}), s.firstAndLast);
    }
    // Numbers sort as numbers: 65 s before 3725 s although "3" < "6".
    m_ui->table()->sortByColumn(CResultModel::kColEnd, Qt::AscendingOrder);
    QCOMPARE(resultLines().back(), QStringLiteral("01:02:05      /r/a.wav"));
}

// Long recordings give three-digit hours; the time order must not turn into
// the text order of the lines ("100:..." < "99:...").
void TestHarklingDlg::timeOrderHoldsPastNinetyNineHours()
{
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 360000, "/s/a.wav", 0.8f);
    deliver(tag, 359999, "/s/b.wav", 0.8f);
    click("IDC_STOP");
    const QStringList lines = resultLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("99:59:59")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("100:00:00")), qPrintable(lines[1]));
}

void TestHarklingDlg::copyGivesLineOrTabbedRows()
{
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    deliver(tag, 65, "/s/b.wav", 0.875f);
    deliver(tag, 12, "/s/a.wav", 0.5f);
    click("IDC_STOP");
    CResultTable* table = m_ui->table();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    table->setFocus();

    table->SelectRow(0);  // the find at 65 s
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("00:01:05      /s/b.wav\n"));

    table->selectAll();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString input = m_rec.input;
    const QString expected = "00:00:12\t\t10.023\t12.023\t0.500\tenvelope\t/s/a.wav\t" + input + "\n" +
                             "00:01:05\t\t63.023\t65.023\t0.875\tenvelope\t/s/b.wav\t" + input + "\n";
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void TestHarklingDlg::exportWritesEveryFormatThroughTheCoreWriters_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");  // per file: its lines, "*" any text
    const QString input = m_rec.input;
    QTest::newRow("csv, tones apart") << int(OutputFormat::Csv) << "finds.csv"
                                      << QStringList{
                                             "time,seconds,start_s,end_s,end_sample,score,stretch,index,sample,rate",
                                             "00:00:05,5,3.022676,5.022676,221500,0.750000,1.0000,0,/s/a.wav,44100",
                                             "00:01:05,65,63.022676,65.022676,2867500,0.875000,1.0120,0,/s/b.wav,44100",
                                             "--",
                                             "type,time,start_s,end_s,duration_s,end_sample,index,code,digit,rate",
                                             "code,*"};
    QTest::newRow("json lines") << int(OutputFormat::Json) << "finds.jsonl"
                                << QStringList{"{*\"/s/a.wav\"*", "{*\"/s/b.wav\"*", "{*\"5695\"*"};
    QTest::newRow("audacity") << int(OutputFormat::Audacity) << "finds.txt"
                              << QStringList{"3.022676\t5.022676\t*a.wav*", "63.022676\t65.022676\t*b.wav*", "*5695*"};
    QTest::newRow("raven") << int(OutputFormat::Raven) << "finds.selections.txt"
                           << QStringList{"Selection\tView\tChannel\t*", "1\tSpectrogram 1\t1\t3.022676\t5.022676\t*",
                                          "2\tSpectrogram 1\t2\t63.022676\t*", "3\t*tone code 5695*"};
}

void TestHarklingDlg::exportWritesEveryFormatThroughTheCoreWriters()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    startSearch();
    // Heard on the second channel, 1.2 % slower: the core's row goes out whole.
    deliver(m_dlg->CurrentSearchTag(), 65, "/s/b.wav", 0.875f, 2, 1.012f);
    deliver(m_dlg->CurrentSearchTag(), 5, "/s/a.wav", 0.75f);
    click("IDC_STOP");
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    QCOMPARE(m_dlg->Results().rowCount(), 3);

    QTemporaryDir out;
    m_chooser->exportPath = out.filePath(name);
    m_chooser->exportFormat = OutputFormat(format);
    QTest::keyClick(m_dlg, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(m_chooser->exportCalls, 1);
    QVERIFY2(status().startsWith("Exported 3 result(s)"), qPrintable(status()));
    QCOMPARE(m_dlg->Results().UnexportedCount(), 0);

    // Read back; "--" starts the second file (CSV's tone table).
    QStringList files{m_chooser->exportPath};
    if (expected.contains("--")) files << out.filePath("finds-tones.csv");
    QStringList lines;
    for (const QString& path : files) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        if (!lines.isEmpty()) lines << "--";
        lines << QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        QStringList parts = expected[i].split('*');
        for (QString& part : parts) part = QRegularExpression::escape(part);
        const QRegularExpression pattern("^" + parts.join(".*") + "$");
        QVERIFY2(pattern.match(lines[i]).hasMatch(), qPrintable(lines[i] + "  vs  " + expected[i]));
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), files.size());  // no temporary left
}

void TestHarklingDlg::exportedResultsNeedNoQuestion()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, "/s/a.wav");

    // A failed export leaves the results unexported.
    m_chooser->exportPath = "/proc/no-such-dir/finds.csv";
    click("IDC_EXPORT");
    QVERIFY2(status().startsWith("Export failed"), qPrintable(status()));
    QCOMPARE(m_dlg->Results().UnexportedCount(), 1);
    // The next export does not open where nothing could be written.
    click("IDC_EXPORT");
    QVERIFY2(m_chooser->lastFolder != "/proc/no-such-dir", qPrintable(m_chooser->lastFolder));

    QTemporaryDir out;
    m_chooser->exportPath = out.filePath("finds.csv");
    click("IDC_EXPORT");
    QCOMPARE(m_dlg->Results().UnexportedCount(), 0);
    // A find after the export is the only one at stake.
    deliver(m_dlg->CurrentSearchTag(), 9, "/s/a.wav");
    m_ui->questions().discard = false;
    click("IDOK");
    QCOMPARE(m_ui->questions().lastCount, 1);
    QVERIFY(m_dlg->isVisible());

    // The question's Export: cancelled, the window stays; written, it closes.
    m_ui->questions().exportFirst = true;
    m_chooser->exportPath.clear();
    click("IDOK");
    QVERIFY(m_dlg->isVisible());
    m_chooser->exportPath = out.filePath("at-close.csv");
    click("IDOK");
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(QFileInfo::exists(m_chooser->exportPath));
    m_ui->questions().exportFirst = false;
    m_ui->questions().discard = true;
}

void TestHarklingDlg::audacityLabelsGoToOneTrackPerInput()
{
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, "/s/a.wav");
    click("IDC_STOP");
    control<CInputBox>("IDC_IN_FILE")->setText(m_rec.paddedInput);
    click("IDC_START_SEARCH");
    deliver(m_dlg->CurrentSearchTag(), 9, "/s/b.wav");
    deliver(m_dlg->CurrentSearchTag(), 12, "/s/b.wav");
    click("IDC_STOP");

    QTemporaryDir out;
    m_chooser->exportPath = out.filePath("finds.txt");
    m_chooser->exportFormat = OutputFormat::Audacity;
    click("IDC_EXPORT");
    QVERIFY2(status().startsWith("Exported 3 result(s)"), qPrintable(status()));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), (QStringList{"finds-input-padded.txt", "finds-input.txt"}));
    const auto lines = [&](const QString& name) {
        QFile file(out.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    QCOMPARE(lines("finds-input.txt").size(), 1);
    QVERIFY(lines("finds-input.txt").front().endsWith("a.wav"));
    QCOMPARE(lines("finds-input-padded.txt").size(), 2);
}

// The review: A and R judge the current find and move on, the filter shows
// one verdict, rejected finds stay out of exports unless asked, accepted
// ones become annotations Tune... reads, Delete and Clear Results remove.
void TestHarklingDlg::reviewJudgesFiltersExportsAndTunes()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    startSearch();
    for (std::uint32_t seconds : {5u, 9u, 12u, 15u}) deliver(m_dlg->CurrentSearchTag(), seconds, m_rec.sample);
    click("IDC_STOP");
    CResultTable* table = m_ui->table();
    const CResultModel& model = m_dlg->Results();
    const auto verdictShown = [&](int shown) {
        return model.Text(table->ModelRowAt(shown), CResultModel::kColVerdict);
    };
    QVERIFY(!control<QPushButton>("IDC_EXPORT_REVIEW")->isEnabled());
    table->setFocus();
    table->SelectRow(table->ModelRowAt(0));
    QTest::keyClick(table, Qt::Key_A);
    QTest::keyClick(table, Qt::Key_R);
    QTest::keyClick(table, Qt::Key_A);
    QCOMPARE((QStringList{verdictShown(0), verdictShown(1), verdictShown(2), verdictShown(3)}),
             (QStringList{"accepted", "rejected", "accepted", ""}));
    QCOMPARE(table->CurrentRow(), table->ModelRowAt(3));  // moved on to the next
    QVERIFY(control<QPushButton>("IDC_EXPORT_REVIEW")->isEnabled());

    // Filters; judged under "unreviewed", a find leaves the view.
    auto* filter = control<QComboBox>("IDC_REVIEW_FILTER");
    const struct {
        ReviewFilter filter;
        int shown;
    } views[] = {{ReviewFilter::Accepted, 2}, {ReviewFilter::Rejected, 1}, {ReviewFilter::Unreviewed, 1}};
    for (const auto& view : views) {
        filter->setCurrentIndex(filter->findData(int(view.filter)));
        QCOMPARE(table->ShownCount(), view.shown);
    }
    table->SelectRow(table->ModelRowAt(0));
    QTest::keyClick(table, Qt::Key_A);
    QCOMPARE(table->ShownCount(), 0);
    filter->setCurrentIndex(filter->findData(int(ReviewFilter::All)));
    QCOMPARE(table->ShownCount(), 4);

    // Export leaves the rejected find out unless asked.
    QTemporaryDir out;
    m_chooser->exportFormat = OutputFormat::Csv;
    m_chooser->exportPath = out.filePath("kept.csv");
    click("IDC_EXPORT");
    QVERIFY2(status().startsWith("Exported 3 result(s)"), qPrintable(status()));
    control<QCheckBox>("IDC_EXPORT_REJECTED")->setChecked(true);
    m_chooser->exportPath = out.filePath("all.csv");
    click("IDC_EXPORT");
    QVERIFY2(status().startsWith("Exported 4 result(s)"), qPrintable(status()));

    // The review as annotations: read back as tune reads its truth.
    for (OutputFormat format : {OutputFormat::Audacity, OutputFormat::Raven}) {
        m_chooser->exportFormat = format;
        m_chooser->exportPath = out.filePath(QStringLiteral("review.%1").arg(OutputExtension(format)));
        click("IDC_EXPORT_REVIEW");
        QVERIFY2(status().startsWith("Exported 3 accepted find(s)"), qPrintable(status()));
        const AnnotationFile truth = ReadAnnotations(m_chooser->exportPath.toStdString());
        QVERIFY2(truth.ok, truth.error.c_str());
        QCOMPARE(int(truth.annotations.size()), 3);
        for (const Annotation& a : truth.annotations)
            QVERIFY2(LabelNamesSample(a.label, m_rec.sample.toStdString()), a.label.c_str());
    }
    m_chooser->exportFormat = OutputFormat::Csv;
    click("IDC_EXPORT_REVIEW");
    QVERIFY2(status().contains("Audacity labels or a Raven"), qPrintable(status()));

    // Tune... scores against the review when the user says so.
    m_ui->questions().useReview = true;
    click("IDC_TUNE");
    QCOMPARE(m_ui->questions().reviewTruthCalls, 1);
    QCOMPARE(m_ui->questions().lastAccepted, 3);
    QCOMPARE(m_chooser->annotationCalls, 0);
    QCOMPARE(m_dlg->Session().CurrentMode(), CSearchSession::Mode::Tune);
    click("IDC_STOP");

    // Delete (undone with its verdict), then Clear Results after a question.
    table->setFocus();
    table->SelectRow(table->ModelRowAt(1));
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(model.rowCount(), 3);
    QTest::keyClick(m_dlg, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(verdictShown(1), QStringLiteral("rejected"));
    m_ui->questions().clearResults = false;
    click("IDC_CLEAR_RESULTS");
    QCOMPARE(model.rowCount(), 4);
    m_ui->questions().clearResults = true;
    click("IDC_CLEAR_RESULTS");
    QCOMPARE(m_ui->questions().clearCalls, 2);
    QCOMPARE(model.rowCount(), 0);
}

void TestHarklingDlg::spectrogramPutsAToneInItsBin_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("hz");
    QTest::newRow("1 kHz, mono 44.1 kHz") << 44100 << 1 << 1000.0;
    QTest::newRow("3 kHz, stereo 48 kHz") << 48000 << 2 << 3000.0;
    QTest::newRow("300 Hz, mono 8 kHz") << 8000 << 1 << 300.0;
}

void TestHarklingDlg::spectrogramPutsAToneInItsBin()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, hz);
    PcmClip clip;
    clip.sampleRate = std::uint32_t(rate);
    clip.channels = std::uint16_t(channels);
    clip.startSeconds = 2.0;
    const int frames = rate / 2;
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(12000 * std::sin(2 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; ++c) {
            clip.bytes.push_back(static_cast<unsigned char>(v & 0xff));
            clip.bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
        }
    }
    const Spectrogram s = ComputeSpectrogram(clip, 512, 256);
    QCOMPARE(s.frames, (frames - 512) / 256 + 1);
    QCOMPARE(s.bins, 257);
    QCOMPARE(s.hzPerBin, rate / 512.0);
    QCOMPARE(s.startSeconds, 2.0);
    const int expected = int(std::lround(hz / s.hzPerBin));
    for (int frame : {0, s.frames / 2, s.frames - 1}) {
        int loudest = 0;
        for (int bin = 1; bin < s.bins; ++bin) loudest = s.At(frame, bin) > s.At(frame, loudest) ? bin : loudest;
        QVERIFY2(std::abs(loudest - expected) <= 1,
                 qPrintable(QStringLiteral("bin %1, not %2").arg(loudest).arg(expected)));
        QVERIFY(s.At(frame, loudest) - s.At(frame, expected + 20) > 40.0f);  // far above the rest
    }
}

void TestHarklingDlg::spectrogramShowsTheSelectedFindAndFollowsPlayback()
{
    auto output = std::make_unique<CFakeAudioOutput>();
    m_dlg->SetAudioOutput(std::move(output));
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);  // 3.023 s .. 5.023 s
    click("IDC_STOP");
    auto* view = control<CSpectrogramView>("IDC_SPECTROGRAM");
    QVERIFY(view->InputSpectrogram().frames == 0);
    m_ui->table()->SelectRow(0);
    const Spectrogram& input = view->InputSpectrogram();
    QVERIFY2(input.frames > 0, qPrintable(view->Message()));
    // Half a second either side of the find, on the input's own time.
    QVERIFY(std::abs(input.startSeconds - (3.0 + 1000.0 / 44100 - 0.5)) < 0.001);
    QVERIFY(std::abs(input.frames * input.secondsPerFrame - 3.0) < 0.05);
    // The sample beside it, whole (2.4 s), on the same scale.
    const Spectrogram& sample = view->SampleSpectrogram();
    QVERIFY(std::abs(sample.frames * sample.secondsPerFrame - 2.4) < 0.05);
    QCOMPARE(view->TopHz(), 22050.0);

    // The playhead runs while the find plays and goes when it stops.
    QCOMPARE(view->Playhead(), -1.0);
    m_ui->table()->setFocus();
    QTest::keyClick(m_ui->table(), Qt::Key_Space);
    QVERIFY(view->Playhead() >= input.startSeconds);
    QTRY_VERIFY(view->Playhead() > input.startSeconds + 0.05);
    QTest::keyClick(m_ui->table(), Qt::Key_Space);
    QTRY_COMPARE(view->Playhead(), -1.0);
}

// Listen and the spectrogram read a find as the search heard it: a 48 kHz
// stereo FLAC whose tone is on the second channel only, at its own rate,
// on the channel chosen for the search (the mix: half the tone).
void TestHarklingDlg::decodedFindsAreSeenAndHeardOnTheirChannel()
{
    const int rate = 48000;
    const int format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (!fixtures::CanWrite(format, rate, 2)) QSKIP("libsndfile writes no FLAC here");
    std::vector<float> frames(std::size_t(4 * rate) * 2, 0.0f);
    for (int i = int(1.5 * rate); i < int(2.5 * rate); ++i)
        frames[std::size_t(i) * 2 + 1] = 0.5f * float(std::sin(2.0 * M_PI * 1500.0 * i / rate));
    const QString input = m_dir.path() + QStringLiteral("/right-tone.flac");
    QVERIFY(fixtures::WriteSound(input.toStdString(), format, rate, 2, frames));
    auto output = std::make_unique<CFakeAudioOutput>();
    CFakeAudioOutput* speaker = output.get();
    m_dlg->SetAudioOutput(std::move(output));
    m_ui->questions().keepNew = true;
    m_chooser->samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    m_chooser->inputs << input;
    click("IDC_BROWSE");
    auto* view = control<CSpectrogramView>("IDC_SPECTROGRAM");

    const struct {
        const char* name;
        ChannelChoice channel;
        double peak;  // of the clip heard, full scale 1
    } cases[] = {{"channel 1", ChannelChoice::Index(1), 0.5},
                 {"mix", ChannelChoice::Mix(), 0.25},
                 {"channel 0", ChannelChoice::Index(0), 0.0}};
    for (const auto& c : cases) {
        m_dlg->SetChannel(c.channel);
        click("IDC_START_SEARCH");
        SearchEvent event;
        event.tag = m_dlg->CurrentSearchTag();
        event.channel = c.channel.mix ? 1 : c.channel.index + 1;
        event.sampleRate = rate;
        event.endSample = std::uint64_t(2.5 * rate);
        event.seconds = 2;
        event.patternSeconds = 1.0;
        event.score = 0.9f;
        event.samplePath = m_rec.sample.toStdString();
        CSearchEventEvent message(event);
        QCoreApplication::sendEvent(&m_dlg->Session(), &message);
        click("IDC_STOP");
        QCOMPARE(resultLines().size(), 1);

        m_ui->table()->setFocus();
        m_ui->table()->SelectRow(0);
        QVERIFY2(view->Message().isEmpty(), qPrintable(view->Message()));
        QCOMPARE(view->TopHz(), 44100.0 / 2);  // the lower half-rate: the sample's
        QTest::keyClick(m_ui->table(), Qt::Key_Space);
        QVERIFY2(speaker->playing, qPrintable(status()));
        const PcmClip& clip = speaker->clips.back();
        QCOMPARE(clip.sampleRate, std::uint32_t(rate));
        QCOMPARE(int(clip.channels), 1);
        QCOMPARE(clip.startSeconds, 1.5 - CFindPlayer::kMargin);
        int peak = 0;
        for (std::size_t i = 0; i + 1 < clip.bytes.size(); i += 2)
            peak = std::max(peak, std::abs(int(std::int16_t(clip.bytes[i] | clip.bytes[i + 1] << 8))));
        QVERIFY2(std::abs(peak / 32768.0 - c.peak) < 0.02,
                 qPrintable(QStringLiteral("%1: peak %2").arg(c.name).arg(peak)));
        QTest::keyClick(m_ui->table(), Qt::Key_Space);  // stop
        // The spectrogram's loudest bin in the find: the tone, or nothing.
        const Spectrogram& s = view->InputSpectrogram();
        QVERIFY(s.frames > 0);
        const int frame = int((2.0 - s.startSeconds) / s.secondsPerFrame);
        const int bin = int(std::lround(1500.0 / s.hzPerBin));
        QVERIFY2(c.peak > 0.0 ? s.At(frame, bin) > -40.0f : s.At(frame, bin) < -90.0f,
                 qPrintable(QStringLiteral("%1: %2 dB").arg(c.name).arg(s.At(frame, bin))));
    }
}

void TestHarklingDlg::listenToFindAndSampleSpaceStops()
{
    auto output = std::make_unique<CFakeAudioOutput>();
    CFakeAudioOutput* speaker = output.get();
    m_dlg->SetAudioOutput(std::move(output));
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);  // 3.023 s .. 5.023 s
    click("IDC_STOP");
    CResultTable* table = m_ui->table();
    table->setFocus();
    table->SelectRow(0);

    // Space: the find with half a second either side, from the input.
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(m_dlg->IsListening());
    QCOMPARE(int(speaker->clips.size()), 1);
    const PcmClip& find = speaker->clips.back();
    QCOMPARE(find.sampleRate, 44100u);
    QCOMPARE(find.startSeconds, std::floor((3.0 + 1000.0 / 44100 - 0.5) * 44100) / 44100);
    QCOMPARE(find.bytes.size(), std::size_t(std::floor((5.0 + 1000.0 / 44100 + 0.5) * 44100) -
                                            std::floor((3.0 + 1000.0 / 44100 - 0.5) * 44100)) *
                                    2);
    QVERIFY2(status().startsWith("Playing the find at 00:00:05"), qPrintable(status()));

    // Space again stops; Shift+Space plays the whole sample.
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!m_dlg->IsListening());
    QTest::keyClick(table, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(int(speaker->clips.size()), 2);
    QCOMPARE(speaker->clips.back().bytes.size(), std::size_t(QFileInfo(m_rec.sample).size() - 44));
    QVERIFY2(status().contains("sample-bursts.wav"), qPrintable(status()));
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!m_dlg->IsListening());

    // A double click plays the clicked find (the view's own signal).
    emit table->doubleClicked(table->model()->index(0, 0));
    QCOMPARE(int(speaker->clips.size()), 3);
    QVERIFY(m_dlg->IsListening());
}

void TestHarklingDlg::withoutAudioDeviceTheStatusSaysSo()
{
    auto output = std::make_unique<CFakeAudioOutput>();
    output->unavailable = "no audio output device";
    CFakeAudioOutput* speaker = output.get();
    m_dlg->SetAudioOutput(std::move(output));
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, m_rec.sample);
    click("IDC_STOP");
    CResultTable* table = m_ui->table();
    table->SelectRow(0);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(speaker->clips.empty());
    QVERIFY(!m_dlg->IsListening());
    QVERIFY2(status().contains("no audio output device"), qPrintable(status()));
    // The dialog goes on working.
    click("IDC_START_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    click("IDC_STOP");
}

void TestHarklingDlg::filesDropOnSampleListAndInputBox()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    QVERIFY(dropFiles(list->viewport(), {m_rec.sample, m_rec.shortSample, m_rec.sample}));
    QCOMPARE(list->Paths(), (QStringList{m_rec.sample, m_rec.shortSample}));  // checked, no duplicate
    QVERIFY(!list->IsUsable(1));

    auto* box = control<CInputBox>("IDC_IN_FILE");
    QVERIFY(dropFiles(box, {m_rec.input}));
    QCOMPARE(m_dlg->InFile(), m_rec.input);

    // What is not a local file is not taken.
    QMimeData text;
    text.setText("just words");
    QDragEnterEvent enter(list->viewport()->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(list->Count(), 2);
}

void TestHarklingDlg::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("harkling.ini");
    m_chooser->inputs << m_rec.input;
    click("IDC_BROWSE");
    m_chooser->samples << QStringList{m_rec.sample, m_rec.shortSample};
    click("IDC_ADD_SAMPLES");
    control<QSlider>("IDC_THRESHOLD")->setValue(17);
    control<CSampleList>("IDC_SAMPLE_LIST")->SetThreshold(0, 0.55f);
    control<QComboBox>("IDC_MATCHER")->setCurrentIndex(1);
    control<QCheckBox>("IDC_KEEP_OVERLAPS")->setChecked(true);
    control<QLineEdit>("IDC_TONE_CODES")->setText("5695, *12#");
    m_chooser->inputs << m_rec.paddedInput << m_rec.input;
    click("IDC_BROWSE");
    click("IDC_BROWSE");
    m_dlg->SetChannel(ChannelChoice::Mix());
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    const QSize chosen(std::max(901, m_dlg->minimumSizeHint().width() + 11), 677);
    m_dlg->resize(chosen);
    QTRY_COMPARE(m_dlg->size(), chosen);
    // The splitters moved: the list taller, the table shorter.
    auto* splitter = control<QSplitter>("IDC_SPLITTER");
    QList<int> sizes = splitter->sizes();
    sizes[0] += 40;
    sizes[1] -= 40;
    splitter->setSizes(sizes);
    sizes = splitter->sizes();
    {
        QSettings store(file, QSettings::IniFormat);
        WriteDialogSettings(store, m_dlg->CurrentSettings());
    }

    CDialogDriver next;
    {
        QSettings store(file, QSettings::IniFormat);
        next.dlg().ApplySettings(ReadDialogSettings(store));
    }
    auto* samples = next.control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(samples->Paths(), (QStringList{m_rec.sample, m_rec.shortSample}));
    QVERIFY(samples->IsUsable(0) && !samples->IsUsable(1));  // checked again
    QCOMPARE(samples->Threshold(0), std::optional<float>(0.55f));
    QCOMPARE(samples->Threshold(1), std::optional<float>());
    QCOMPARE(next.dlg().InFile(), m_rec.input);
    QCOMPARE(next.control<QSlider>("IDC_THRESHOLD")->value(), 17);
    QCOMPARE(next.dlg().Matcher(), SoundMatcherKind::Spectral);
    QVERIFY(next.dlg().Channel().mix);
    QCOMPARE(next.dlg().size(), chosen);
    QVERIFY(next.control<QCheckBox>("IDC_KEEP_OVERLAPS")->isChecked());
    QCOMPARE(next.control<QLineEdit>("IDC_TONE_CODES")->text(), QStringLiteral("5695, *12#"));
    QCOMPARE(next.dlg().CurrentSettings().recentInputs, (QStringList{m_rec.input, m_rec.paddedInput}));
    next.dlg().show();
    QVERIFY(QTest::qWaitForWindowExposed(&next.dlg()));
    QTRY_COMPARE(next.control<QSplitter>("IDC_SPLITTER")->sizes(), sizes);
    // The choosers open where the user was last.
    next.click("IDC_ADD_SAMPLES");
    QCOMPARE(next.chooser().lastFolder, QFileInfo(m_rec.sample).absolutePath());

    // Odd stored values fall back or are held in range.
    const QString odd = dir.filePath("odd.ini");
    {
        QSettings store(odd, QSettings::IniFormat);
        store.setValue("search/thresholdSteps", 99);
    }
    QSettings store(odd, QSettings::IniFormat);
    const DialogSettings read = ReadDialogSettings(store);
    QCOMPARE(read.thresholdSteps, 20);
    QVERIFY(read.samples.isEmpty() && read.input.isEmpty());
    QCOMPARE(read.matcher, SoundMatcherKind::Envelope);
    QVERIFY(!read.channel.mix && read.channel.index == 0);
    store.setValue("search/thresholdSteps", "many");
    store.setValue("search/matcher", "fourier");
    store.setValue("search/channel", "left");
    const DialogSettings odder = ReadDialogSettings(store);
    QCOMPARE(odder.thresholdSteps, CHarklingDlg::kThresholdStart);
    QCOMPARE(odder.matcher, SoundMatcherKind::Envelope);
    QVERIFY(!odder.channel.mix && odder.channel.index == 0);
    // A channel past the listed ones is kept, not dropped to channel 0.
    store.setValue("search/channel", "12");
    next.dlg().ApplySettings(ReadDialogSettings(store));
    QCOMPARE(next.dlg().Channel().index, 12);
    QCOMPARE(next.dlg().CurrentSettings().channel.index, 12);
}

// `harkling IN.wav S.wav` (and Open With): the input replaces the remembered
// one, the samples join the remembered ones.
void TestHarklingDlg::openedFilesBecomeInputAndSamples()
{
    DialogSettings remembered;
    remembered.input = m_rec.shortSample;
    remembered.samples = QStringList{m_rec.sample};
    QCOMPARE(WithOpenedFiles(remembered, {}).input, m_rec.shortSample);
    m_dlg->ApplySettings(WithOpenedFiles(remembered, {m_rec.input, m_rec.shortSample}));
    QCOMPARE(m_dlg->InFile(), m_rec.input);
    QCOMPARE(control<CSampleList>("IDC_SAMPLE_LIST")->Paths(), (QStringList{m_rec.sample, m_rec.shortSample}));
}

void TestHarklingDlg::lateMessagesOfAStoppedSearchAreDropped()
{
    startSearch();
    const SearchTag first = m_dlg->CurrentSearchTag();
    click("IDC_STOP");
    click("IDC_START_SEARCH");
    const SearchTag second = m_dlg->CurrentSearchTag();
    QVERIFY(second != first);

    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    const int before = progress->value();
    CSearchProgressEvent lateProgress(SearchProgress{first, 100000});
    QCoreApplication::sendEvent(&m_dlg->Session(), &lateProgress);
    QCOMPARE(progress->value(), before);
    deliver(first, 3, m_rec.sample);
    QVERIFY(resultLines().isEmpty());
    SearchDone lateDone;
    lateDone.tag = first;
    CSearchDoneEvent lateDoneEvent(lateDone);
    QCoreApplication::sendEvent(&m_dlg->Session(), &lateDoneEvent);
    QVERIFY(m_dlg->IsSearching());
    QCOMPARE(m_dlg->CurrentSearchTag(), second);
    click("IDC_STOP");
}

void TestHarklingDlg::progressBarRunsToTheEndOfAnyLength_data()
{
    QTest::addColumn<quint64>("range");
    QTest::newRow("20 s WAV") << quint64(20 * 88200);
    QTest::newRow("3 hours of 48 kHz stereo 24-bit WAV") << quint64(3ull * 3600 * 48000 * 6);
    QTest::newRow("24 hours decoded at 48 kHz") << quint64(24ull * 3600 * 48000);
    QTest::newRow("length not known") << quint64(0);
}

void TestHarklingDlg::progressBarRunsToTheEndOfAnyLength()
{
    QFETCH(quint64, range);
    // The worker's messages, delivered as it would post them (the real
    // search's own wait in the queue and are dropped after its done).
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    InputInfo info;
    info.tag = tag;
    info.dataBytes = range;
    info.bytesPerSecond = 48000;
    info.sampleRate = 48000;
    CInputInfoEvent opened(info);
    QCoreApplication::sendEvent(&m_dlg->Session(), &opened);
    const int steps = progress->maximum();
    QVERIFY(range == 0 ? steps == 0 : steps > 0);  // 0..0: a busy bar
    for (const std::uint64_t at : {range / 2, range}) {
        CSearchProgressEvent moved(SearchProgress{tag, at});
        QCoreApplication::sendEvent(&m_dlg->Session(), &moved);
        QVERIFY(progress->value() >= 0 && progress->value() <= steps);
    }
    QCOMPARE(progress->value(), steps);  // full at the end
    SearchDone done;
    done.tag = tag;
    CSearchDoneEvent ended(done);
    QCoreApplication::sendEvent(&m_dlg->Session(), &ended);
    QVERIFY(!m_dlg->IsSearching());
    // Empty and idle again, never left busy.
    QCOMPARE(progress->value(), 0);
    QVERIFY(progress->maximum() > 0);
}

void TestHarklingDlg::timelineOfAnUnknownLengthSpansItsLevels()
{
    CResultModel model;
    CTimelineWidget timeline(model);
    const struct {
        const char* input;
        double seconds;  // 0: not known beforehand
        double expected;
    } rows[] = {{"known.wav", 10.0, 10.0}, {"stream.ogg", 0.0, 2.0}};
    for (const auto& row : rows) {
        timeline.BeginOverview(QString::fromLatin1(row.input), row.seconds);
        for (int block = 1; block <= 4; ++block) timeline.AddLevel(QString::fromLatin1(row.input), 0.5 * block, 0.25f);
        QCOMPARE(timeline.Duration(), row.expected);
    }
}

void TestHarklingDlg::levelTraceStandsOutOnADarkTheme()
{
    CResultModel model;
    CTimelineWidget timeline(model);
    QPalette dark(QColor(53, 53, 53));  // a dark button colour: Mid and Dark follow it
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    timeline.setPalette(dark);
    timeline.resize(200, 60);
    timeline.BeginOverview("in.wav", 10.0);
    for (int block = 1; block <= 10; ++block) timeline.AddLevel("in.wav", block, 0.9f);
    const QImage image = timeline.grab().toImage();
    // Left of the middle: above the middle line, inside the level bar.
    const QColor trace = image.pixelColor(100, timeline.MarksArea().center().y() - 3);
    const QColor base = dark.color(QPalette::Base);
    QVERIFY2(qAbs(qGray(trace.rgb()) - qGray(base.rgb())) > 80,
             qPrintable(QStringLiteral("trace %1 on %2").arg(trace.name(), base.name())));
}

void TestHarklingDlg::timelineTicksAndLegend()
{
    // Ticks: round steps, at least the gap apart, from seconds to hours.
    const struct {
        double span;
        int pixels;
        double step;
    } ticks[] = {{20.0, 1000, 2.0},       {20.0, 100, 30.0}, {7200.0, 1000, 600.0},
                 {43200.0, 1000, 3600.0}, {1.0, 1000, 0.1},  {0.0, 1000, 0.0}};
    for (const auto& t : ticks) QCOMPARE(TickStep(t.span, t.pixels, 80), t.step);

    // The legend names each sample of the input shown once, in its colour.
    startSearch();
    deliver(m_dlg->CurrentSearchTag(), 5, "/s/a.wav");
    deliver(m_dlg->CurrentSearchTag(), 7, "/s/b.wav");
    deliver(m_dlg->CurrentSearchTag(), 9, "/s/a.wav");
    click("IDC_STOP");
    auto* timeline = control<CTimelineWidget>("IDC_TIMELINE");
    const auto legend = timeline->Legend();
    QCOMPARE(int(legend.size()), 2);
    QCOMPARE(legend[0].first, QStringLiteral("/s/a.wav"));
    QCOMPARE(legend[1].first, QStringLiteral("/s/b.wav"));
    QVERIFY(legend[0].second != legend[1].second);
}

// The legend has a band of its own above the marks, and the ticks one
// below: a mark is never covered. Samples that do not fit are counted.
void TestHarklingDlg::legendKeepsOffTheMarks()
{
    CResultModel model;
    CTimelineWidget timeline(model);
    timeline.resize(900, 90);
    timeline.BeginOverview("in.wav", 60.0);
    for (int i = 0; i < 12; ++i) {
        ResultRow r;
        r.input = "in.wav";
        r.sound.sample = "/s/sample number " + std::to_string(i) + ".wav";
        r.sound.startSeconds = 50.0 + i * 0.5;  // under the legend's end of the strip
        r.sound.endSeconds = r.sound.startSeconds + 2.0;
        model.Add(r);
    }
    timeline.SelectFind(11);
    int notShown = 0;
    const auto legend = timeline.LegendLayout(&notShown);
    QVERIFY(!legend.empty() && notShown > 0);
    QCOMPARE(int(legend.size()) + notShown, 12);
    QCOMPARE(legend.front().sample, QStringLiteral("/s/sample number 0.wav"));  // the first seen
    const QRect marks = timeline.MarksArea();
    QVERIFY(marks.height() >= timeline.fontMetrics().height());
    int right = -1;
    for (const auto& e : legend) {
        QVERIFY(!e.swatch.intersects(marks) && !e.name.intersects(marks));
        QVERIFY(timeline.rect().contains(e.swatch) && timeline.rect().contains(e.name));
        QVERIFY(e.swatch.left() > right);  // side by side, in order
        right = e.name.right();
    }
    // The selected mark, drawn over the whole band, shows at the top edge
    // of it in its own colour, right under the legend.
    const QImage image = timeline.grab().toImage();
    const int x = timeline.XOf(model.Row(11).StartSeconds() + 1.0);
    QCOMPARE(image.pixelColor(x, marks.top() + 3).rgb(), timeline.Legend()[11].second.rgb());
}

// Twelve hours: Zoom to Find still shows the seconds around the find,
// not a 1/512 slice of the input (84 s).
void TestHarklingDlg::zoomShowsAFindsNeighbourhoodInALongInput()
{
    CResultModel model;
    CTimelineWidget timeline(model);
    timeline.resize(800, 80);
    timeline.BeginOverview("long.wav", 12 * 3600.0);
    ResultRow r;
    r.input = "long.wav";
    r.sound.sample = "/s/a.wav";
    r.sound.startSeconds = 20000.0;
    r.sound.endSeconds = 20002.0;
    model.Add(r);
    timeline.ZoomToFind(0);
    QCOMPARE(timeline.SelectedFind(), 0);
    QCOMPARE(timeline.ViewSpan(), 12.0);
    QCOMPARE(timeline.ViewStart(), 19995.0);
    QCOMPARE(timeline.XOf(20001.0), 400);
}

void TestHarklingDlg::listEditsDuringASearchCountForTheNextOne()
{
    // [short, sample]; the first entry is deleted once the search has
    // refused it, while it learns the rest. The search learns the list as it
    // was at Start: the sample is not skipped and is found at both insertions.
    m_chooser->inputs << m_rec.input;
    m_chooser->samples << QStringList{m_rec.shortSample, m_rec.sample};
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
    auto* list = control<CSampleList>("IDC_SAMPLE_LIST");
    const QString checked = list->CheckText(0);
    click("IDC_START_SEARCH");
    QTRY_VERIFY(list->CheckText(0) != checked);  // the search's own refusal
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    click("IDC_DELETE_SAMPLE");
    QCOMPARE(list->Count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    QCOMPARE(resultLines().size(), 2);
    for (const QString& line : resultLines()) QVERIFY2(line.endsWith(m_rec.sample), qPrintable(line));

    // The next search takes the edited list (and replaces the finds).
    list->topLevelItem(0)->setSelected(true);
    click("IDC_DELETE_SAMPLE");
    click("IDC_START_SEARCH");
    QTRY_VERIFY(!m_dlg->IsSearching());
    QVERIFY2(status().startsWith("No samples"), qPrintable(status()));
    QCOMPARE(resultLines().size(), 2);
}

void TestHarklingDlg::aboutAndHelpOpenAndClose_data()
{
    QTest::addColumn<bool>("viaWindowMenu");
    QTest::addColumn<QString>("title");
    QTest::newRow("about from the window menu") << true << "About Harkling";
    QTest::newRow("help from F1") << false << "Harkling Help";
}

void TestHarklingDlg::aboutAndHelpOpenAndClose()
{
    QFETCH(bool, viaWindowMenu);
    QFETCH(QString, title);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));

    // Picks the about item when the menu shows, then closes whatever box
    // opens and notes its title (and the about box's version line).
    QString seen;
    QString versionShown;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == "IDM_ABOUTBOX") menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle();
            if (auto* version = box->findChild<QLabel*>("IDC_STATIC_VERSION")) versionShown = version->text();
            box->reject();
        }
    });
    driver.start();
    if (viaWindowMenu) {
        const QPoint inside(2, 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, m_dlg->mapToGlobal(inside));
        QCoreApplication::sendEvent(m_dlg, &event);
    } else {
        QTest::keyClick(m_dlg, Qt::Key_F1);
    }
    driver.stop();
    QCOMPARE(seen, title);
    if (viaWindowMenu)
        QCOMPARE(versionShown, QStringLiteral("Harkling, Version ") + QString::fromLatin1(kHarklingVersion));
    QVERIFY(m_dlg->isVisible());
}

QTEST_MAIN(TestHarklingDlg)
#include "harkling_dlg_test.moc"
