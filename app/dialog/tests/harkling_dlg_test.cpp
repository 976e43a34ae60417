// The dialog's controls and handlers, driven through its buttons with a
// fake file chooser; searches run for real on small generated files.

#include "dialog_driver.h"
#include "search_event.h"
#include "test_recordings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestHarklingDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsCaptionsAndTabOrder();
    void initialFocusIsOnOk();
    void thresholdLabelFollowsSlider_data();
    void thresholdLabelFollowsSlider();
    void browseKeepsChosenPath();
    void addSamplesStopsAtHundred();
    void deleteAndClear();
    void startWithoutInputOrSamplesOnlyEmptiesResults_data();
    void startWithoutInputOrSamplesOnlyEmptiesResults();
    void startWhileSearchingEndsItAndStartsNone();
    void refusedInputIsNamedAfterBrowseMovedOn();
    void listEditsDuringASearchCountForTheNextOne();
    void resultLinesFormatOrderAndTags();
    void closingDuringSearchStopsIt_data();
    void closingDuringSearchStopsIt();
    void toneSearchWithoutInputChangesNothing();
    void aboutAndHelpOpenAndClose_data();
    void aboutAndHelpOpenAndClose();

private:
    template <typename T>
    T* control(const char* name) const { return m_ui->control<T>(name); }
    void click(const char* name) { m_ui->click(name); }
    QStringList resultLines() const { return m_ui->resultLines(); }
    void startSearch();  // input and one sample chosen, Start pressed

    QTemporaryDir m_dir;
    TestRecordings m_rec;
    std::unique_ptr<CDialogDriver> m_ui;
    CHarklingDlg* m_dlg = nullptr;       // m_ui's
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
    m_ui.reset();
}

void TestHarklingDlg::startSearch()
{
    m_chooser->inputs << m_rec.input;
    m_chooser->samples << m_rec.sample;
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
}

void TestHarklingDlg::controlsCaptionsAndTabOrder()
{
    struct Button {
        const char* name;
        const char* caption;
    };
    const Button buttons[] = {
        {"IDC_ADD_SAMPLES", "Add Samples"}, {"IDC_DELETE_SAMPLE", "Delete Sample"},
        {"IDC_CLEAR_LIST", "Clear List"},   {"IDC_BROWSE", "Browse"},
        {"IDC_START_SEARCH", "Start Search"}, {"IDC_TONE_SEARCH", "Tone Search"},
        {"IDC_STOP", "Stop"},               {"IDOK", "OK"},
        {"IDCANCEL", "Cancel"},
    };
    for (const Button& b : buttons)
        QCOMPARE(control<QPushButton>(b.name)->text(), QString::fromLatin1(b.caption));
    QVERIFY(control<QPushButton>("IDOK")->isDefault());
    QCOMPARE(control<QLabel>("IDC_IN_FILE_LABEL")->text(), QStringLiteral("In File Name"));
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Harkling"));
    QVERIFY(!m_dlg->windowIcon().isNull());

    auto* slider = control<QSlider>("IDC_THRESHOLD");
    QCOMPARE(slider->orientation(), Qt::Vertical);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 20);
    QCOMPARE(slider->value(), 6);
    QCOMPARE(slider->tickPosition(), QSlider::TicksBothSides);
    QCOMPARE(control<QProgressBar>("IDC_PROGRESS")->value(), 0);
    control<QListWidget>("IDC_SAMPLE_LIST");
    control<QLineEdit>("IDC_IN_FILE");

    // Tab order as the template lists the controls; labels and the bar
    // take no focus.
    const QStringList expected = {
        "IDOK",         "IDCANCEL",         "IDC_ADD_SAMPLES", "IDC_SAMPLE_LIST",
        "IDC_DELETE_SAMPLE", "IDC_BROWSE",  "IDC_CLEAR_LIST",  "IDC_IN_FILE",
        "IDC_THRESHOLD", "IDC_START_SEARCH", "IDC_RESULT_LIST", "IDC_TONE_SEARCH",
        "IDC_STOP",
    };
    QStringList chain;
    for (QWidget* w = m_dlg->nextInFocusChain(); w && w != m_dlg; w = w->nextInFocusChain()) {
        if (w->parentWidget() == m_dlg && (w->focusPolicy() & Qt::TabFocus))
            chain << w->objectName();
    }
    QCOMPARE(chain, expected);
}

void TestHarklingDlg::initialFocusIsOnOk()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("IDOK"));
}

void TestHarklingDlg::thresholdLabelFollowsSlider_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("threshold");
    QTest::newRow("start") << 6 << "0.70" << 0.7;
    QTest::newRow("top") << 0 << "1.00" << 1.0;
    QTest::newRow("bottom") << 20 << "0.00" << 0.0;
    QTest::newRow("odd step") << 13 << "0.35" << 0.35;
}

void TestHarklingDlg::thresholdLabelFollowsSlider()
{
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(double, threshold);
    auto* slider = control<QSlider>("IDC_THRESHOLD");
    if (position != slider->value())
        slider->setValue(position);
    QCOMPARE(control<QLabel>("IDC_THRESHOLD_TEXT")->text(), label);
    QCOMPARE(m_dlg->Threshold(), threshold);
}

void TestHarklingDlg::browseKeepsChosenPath()
{
    m_chooser->inputs << "/data/first.wav";
    click("IDC_BROWSE");
    QCOMPARE(m_dlg->InFile(), QStringLiteral("/data/first.wav"));
    QCOMPARE(control<QLineEdit>("IDC_IN_FILE")->text(), QStringLiteral("/data/first.wav"));

    // Cancelled: nothing changes. Typing in the box does not change the input.
    click("IDC_BROWSE");
    control<QLineEdit>("IDC_IN_FILE")->setText("/typed/by/hand.wav");
    QCOMPARE(m_chooser->inputCalls, 2);
    QCOMPARE(m_dlg->InFile(), QStringLiteral("/data/first.wav"));
}

void TestHarklingDlg::addSamplesStopsAtHundred()
{
    auto* list = control<QListWidget>("IDC_SAMPLE_LIST");
    click("IDC_ADD_SAMPLES");  // cancelled
    QCOMPARE(list->count(), 0);

    // Unsorted and duplicates kept: entries stay in the order added.
    m_chooser->samples << "/s/z.wav" << "/s/a.wav" << "/s/z.wav";
    for (int i = 3; i < CHarklingDlg::kMaxSamples + 1; ++i)
        m_chooser->samples << QStringLiteral("/s/%1.wav").arg(i);
    for (int i = 0; i < CHarklingDlg::kMaxSamples; ++i)
        click("IDC_ADD_SAMPLES");
    QCOMPARE(list->count(), 100);
    QCOMPARE(list->item(0)->text(), QStringLiteral("/s/z.wav"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("/s/a.wav"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("/s/z.wav"));
    QCOMPARE(m_chooser->sampleCalls, 101);

    click("IDC_ADD_SAMPLES");  // the 101st: no file dialog at all
    QCOMPARE(m_chooser->sampleCalls, 101);
    QCOMPARE(list->count(), 100);
    QVERIFY(control<QLabel>("IDC_STATUS")->text().contains("at most 100"));
}

void TestHarklingDlg::deleteAndClear()
{
    auto* list = control<QListWidget>("IDC_SAMPLE_LIST");
    m_chooser->samples << "/s/0.wav" << "/s/1.wav" << "/s/2.wav";
    for (int i = 0; i < 3; ++i)
        click("IDC_ADD_SAMPLES");

    click("IDC_DELETE_SAMPLE");  // nothing selected
    QCOMPARE(list->count(), 3);

    list->setCurrentRow(1);
    click("IDC_DELETE_SAMPLE");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("/s/0.wav"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("/s/2.wav"));

    click("IDC_CLEAR_LIST");
    QCOMPARE(list->count(), 0);
}

void TestHarklingDlg::startWithoutInputOrSamplesOnlyEmptiesResults_data()
{
    QTest::addColumn<bool>("withInput");
    QTest::addColumn<bool>("withSample");
    QTest::newRow("no input") << false << true;
    QTest::newRow("no samples") << true << false;
    QTest::newRow("neither") << false << false;
}

void TestHarklingDlg::startWithoutInputOrSamplesOnlyEmptiesResults()
{
    QFETCH(bool, withInput);
    QFETCH(bool, withSample);
    if (withInput) {
        m_chooser->inputs << m_rec.input;
        click("IDC_BROWSE");
    }
    if (withSample) {
        m_chooser->samples << m_rec.sample;
        click("IDC_ADD_SAMPLES");
    }
    control<QListWidget>("IDC_RESULT_LIST")->addItem("00:00:01      /old/result.wav");

    click("IDC_START_SEARCH");
    QVERIFY(resultLines().isEmpty());
    QVERIFY(!m_dlg->IsSearching());
    QTest::qWait(50);
    QCOMPARE(control<QProgressBar>("IDC_PROGRESS")->value(), 0);
    QVERIFY(resultLines().isEmpty());
}

void TestHarklingDlg::startWhileSearchingEndsItAndStartsNone()
{
    startSearch();
    QVERIFY(m_dlg->IsSearching());
    const SearchTag first = m_dlg->CurrentSearchTag();
    control<QListWidget>("IDC_RESULT_LIST")->addItem("00:00:01      /old/result.wav");

    click("IDC_START_SEARCH");
    QVERIFY(!m_dlg->IsSearching());
    QVERIFY(resultLines().isEmpty());

    click("IDC_START_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    const SearchTag second = m_dlg->CurrentSearchTag();
    QVERIFY(second != first);

    // Late messages of the first search reach the dialog only now: they
    // must not touch the second one.
    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    const int before = progress->value();
    CSearchProgressEvent lateProgress(SearchProgress{first, 100000});
    QCoreApplication::sendEvent(m_dlg, &lateProgress);
    QCOMPARE(progress->value(), before);
    SearchDone lateDone;
    lateDone.tag = first;
    CSearchDoneEvent lateDoneEvent(lateDone);
    QCoreApplication::sendEvent(m_dlg, &lateDoneEvent);
    QVERIFY(m_dlg->IsSearching());
    QCOMPARE(m_dlg->CurrentSearchTag(), second);

    click("IDC_STOP");
    QVERIFY(!m_dlg->IsSearching());
}

void TestHarklingDlg::refusedInputIsNamedAfterBrowseMovedOn()
{
    // The search runs on the short sample as its input (refused: under one
    // second); the user picks another input before the refusal arrives.
    m_chooser->inputs << m_rec.shortSample << m_rec.input;
    m_chooser->samples << m_rec.sample;
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QVERIFY(m_dlg->IsSearching());
    click("IDC_BROWSE");
    QTRY_VERIFY(!m_dlg->IsSearching());
    const QString status = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(status.contains(QFileInfo(m_rec.shortSample).fileName()), qPrintable(status));
    QVERIFY2(status.contains("one second"), qPrintable(status));
}

void TestHarklingDlg::listEditsDuringASearchCountForTheNextOne()
{
    // [short, sample, sample]; the first entry is deleted once the search
    // has refused it, while it learns the rest. The search learns the list
    // as it was at Start: both copies of the sample, none skipped, each copy
    // found at both insertions.
    m_chooser->inputs << m_rec.input;
    m_chooser->samples << m_rec.shortSample << m_rec.sample << m_rec.sample;
    click("IDC_BROWSE");
    for (int i = 0; i < 3; ++i)
        click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    auto* list = control<QListWidget>("IDC_SAMPLE_LIST");
    QTRY_VERIFY(!list->item(0)->icon().isNull());
    list->setCurrentRow(0);
    click("IDC_DELETE_SAMPLE");
    QCOMPARE(list->count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    const QString status = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(status.startsWith("Search finished: 4 result(s), 2 sample(s) learnt"), qPrintable(status));
    for (const QString& line : resultLines())
        QVERIFY2(line.endsWith(m_rec.sample), qPrintable(line));

    // The next search takes the edited list.
    click("IDC_DELETE_SAMPLE");
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsSearching(), 60000);
    const QString next = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(next.startsWith("Search finished: 2 result(s), 1 sample(s) learnt."), qPrintable(next));
}

void TestHarklingDlg::resultLinesFormatOrderAndTags()
{
    startSearch();
    const SearchTag tag = m_dlg->CurrentSearchTag();
    auto deliver = [this](SearchTag t, std::uint32_t seconds, const char* path) {
        SearchEvent event;
        event.tag = t;
        event.seconds = seconds;
        event.samplePath = path;
        CSearchEventEvent message(event);
        QCoreApplication::sendEvent(m_dlg, &message);
    };
    deliver(tag, 3725, "/r/a.wav");
    deliver(tag, 12, "/s/zeta.wav");
    deliver(tag, 12, "/s/alpha.wav");
    deliver(tag, 12, "/s/alpha.wav");
    deliver(tag, 65, "/s/b.wav");
    deliver(tag + 7, 1, "/other/search.wav");  // not the running search
    deliver(0, 2, "/no/search.wav");

    const QStringList expected = {
        "00:00:12      /s/alpha.wav", "00:00:12      /s/alpha.wav",
        "00:00:12      /s/zeta.wav",  "00:01:05      /s/b.wav",
        "01:02:05      /r/a.wav",
    };
    QCOMPARE(resultLines(), expected);
    click("IDC_STOP");
}

void TestHarklingDlg::closingDuringSearchStopsIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    QTest::newRow("cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("ok") << "ok" << int(QDialog::Accepted);
}

void TestHarklingDlg::closingDuringSearchStopsIt()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    startSearch();
    QVERIFY(m_dlg->IsSearching());

    if (how == "escape")
        QTest::keyClick(m_dlg, Qt::Key_Escape);
    else if (how == "close")
        m_dlg->close();
    else if (how == "cancel")
        click("IDCANCEL");
    else
        click("IDOK");

    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_dlg->result(), result);
    QVERIFY(!m_dlg->IsSearching());
    // The worker is gone: nothing more arrives.
    QTest::qWait(100);
    QCOMPARE(control<QProgressBar>("IDC_PROGRESS")->value(), 0);
    QVERIFY(resultLines().isEmpty());
}

void TestHarklingDlg::toneSearchWithoutInputChangesNothing()
{
    control<QListWidget>("IDC_RESULT_LIST")->addItem("00:00:01      /old/result.wav");
    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    progress->setValue(40);
    click("IDC_TONE_SEARCH");
    QCOMPARE(resultLines(), QStringList{"00:00:01      /old/result.wav"});
    QCOMPARE(progress->value(), 40);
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
    // opens and notes its title.
    QString seen;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == "IDM_ABOUTBOX")
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle();
            box->reject();
        }
    });
    driver.start();
    if (viaWindowMenu) {
        const QPoint inside(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, m_dlg->mapToGlobal(inside));
        QCoreApplication::sendEvent(m_dlg, &event);
    } else {
        QTest::keyClick(m_dlg, Qt::Key_F1);
    }
    driver.stop();
    QCOMPARE(seen, title);
    QVERIFY(m_dlg->isVisible());
}

QTEST_MAIN(TestHarklingDlg)
#include "harkling_dlg_test.moc"
