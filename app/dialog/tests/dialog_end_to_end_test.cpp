// Real generated WAV files through the dialog: both searches from the
// buttons to the result list, the progress bar and the sample marks.

#include "dialog_driver.h"
#include "input_box.h"
#include "result_model.h"
#include "result_table.h"
#include "sample_list.h"
#include "timeline_widget.h"
#include "test_recordings.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "harkling_testdata/wav_writer.h"

#include <algorithm>
#include <cmath>

#include <memory>

class TestDialogEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void soundSearchFindsBothInsertions();
    void sliderAtTopFindsNothing();
    void tuneAppliesEachSamplesBestThreshold();
    void spectralMatcherFindsBothInsertions();
    void chunksBeforeTheDataShiftNoTime();
    void toneSearchListsTheCode();
    void channelChoiceReachesBothSearches_data();
    void channelChoiceReachesBothSearches();
    void timelineShowsLevelAndSelectsBothWays();
    void levelTraceIsAtTheInputsOwnTimes_data();
    void levelTraceIsAtTheInputsOwnTimes();

private:
    template <typename T>
    T* control(const char* name) const
    {
        return m_ui->control<T>(name);
    }
    void click(const char* name) { m_ui->click(name); }

    QTemporaryDir m_dir;
    TestRecordings m_rec;
    std::unique_ptr<CDialogDriver> m_ui;
};

void TestDialogEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(WriteTestRecordings(m_dir.path(), m_rec));
}

void TestDialogEndToEnd::init()
{
    m_ui = std::make_unique<CDialogDriver>();
    m_ui->dlg().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_ui->dlg()));
    m_ui->chooser().inputs << m_rec.input;
    click("IDC_BROWSE");
}

void TestDialogEndToEnd::cleanup() { m_ui.reset(); }

void TestDialogEndToEnd::soundSearchFindsBothInsertions()
{
    // The short sample is refused and the real one learnt as pattern 0: the
    // lines must still name the real one.
    m_ui->chooser().samples << QStringList{m_rec.shortSample, m_rec.sample};
    click("IDC_ADD_SAMPLES");

    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    int highest = 0;
    bool reachedEnd = false;
    bool wentBack = false;
    connect(progress, &QProgressBar::valueChanged, this, [&](int value) {
        if (value == 0) return;  // the reset at the end
        wentBack = wentBack || value < highest;
        highest = std::max(highest, value);
        reachedEnd = reachedEnd || value == progress->maximum();
    });

    click("IDC_START_SEARCH");
    QVERIFY(m_ui->dlg().IsSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);

    QVERIFY(reachedEnd);
    QVERIFY(!wentBack);
    QCOMPARE(progress->value(), 0);  // done resets the bar

    const QRegularExpression line(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)      (.*)$"));
    QSet<int> foundAt;
    for (const QString& text : m_ui->resultLines()) {
        const QRegularExpressionMatch m = line.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(4), m_rec.sample);
        const int seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
        bool nearInsertion = false;
        for (int k = 0; k < 2; ++k) {
            if (seconds >= int(m_rec.soundEnds[k]) - 1 && seconds <= int(m_rec.soundEnds[k]) + 1) {
                nearInsertion = true;
                foundAt.insert(k);
            }
        }
        QVERIFY2(nearInsertion, qPrintable(text));
    }
    QCOMPARE(foundAt.size(), 2);
    for (const ResultRow& row : m_ui->dlg().Results().Rows()) {
        QCOMPARE(row.input, m_rec.input);
        QVERIFY(row.Score() >= 0.7f && row.Score() <= 1.0f);
        QVERIFY(row.StartSeconds() < row.EndSeconds());
    }

    // Each entry shows the outcome of learning beside its path.
    auto* samples = control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(samples->Path(0), m_rec.shortSample);
    QCOMPARE(samples->Path(1), m_rec.sample);
    QVERIFY(!samples->IsUsable(0));
    QVERIFY2(samples->CheckText(0).contains("one second"), qPrintable(samples->CheckText(0)));
    QVERIFY(samples->IsUsable(1));
    QVERIFY2(samples->CheckText(1).startsWith("learnt"), qPrintable(samples->CheckText(1)));
    QVERIFY2(control<QLabel>("IDC_STATUS")->text().startsWith("Search finished"),
             qPrintable(control<QLabel>("IDC_STATUS")->text()));
}

// Tune... scores the sample against annotations of its two insertions and
// gives it its best threshold, which a search then uses instead of the
// slider's 1.0 (which finds nothing).
void TestDialogEndToEnd::tuneAppliesEachSamplesBestThreshold()
{
    control<QSlider>("IDC_THRESHOLD")->setValue(20);
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    const QString marks = m_dir.filePath(QStringLiteral("marks.csv"));
    {
        QFile file(marks);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString name = QFileInfo(m_rec.sample).completeBaseName();
        for (std::uint32_t end : m_rec.soundEnds)
            file.write(QStringLiteral("%1,%2,%3\n").arg(end - 2.4).arg(end + 0.5).arg(name).toUtf8());
        file.write("16.0,16.5,dtmf\n");  // names no sample: said, not scored
    }
    m_ui->chooser().annotations = marks;
    click("IDC_TUNE");
    QVERIFY(m_ui->dlg().IsSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    QVERIFY(m_ui->resultLines().isEmpty());  // tuning finds nothing into the list
    QCOMPARE(m_ui->questions().tuningCalls, 1);
    const TuneTable& table = m_ui->questions().lastTuning;
    QCOMPARE(table.bestPerSample.size(), std::size_t(1));
    QCOMPARE(table.bestPerSample[0].counts.tp, 2);
    QCOMPARE(table.bestPerSample[0].counts.fp, 0);
    auto* samples = control<CSampleList>("IDC_SAMPLE_LIST");
    QCOMPARE(samples->Threshold(0), std::optional<float>(table.bestPerSample[0].threshold));
    const QString status = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(status.startsWith("Tuning applied") && status.contains("name no sample") && status.contains("dtmf"),
             qPrintable(status));

    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    QCOMPARE(m_ui->resultLines().size(), 2);
    samples->SetThreshold(0, std::nullopt);  // empty: the slider's 1.0 again
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    QVERIFY(m_ui->resultLines().isEmpty());

    // Annotations that name no sample of the list: nothing to score, so no
    // perfect table is offered.
    {
        QFile file(marks);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("16.0,16.5,dtmf\n");
    }
    click("IDC_TUNE");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    QCOMPARE(m_ui->questions().tuningCalls, 1);
    const QString nothing = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(nothing.startsWith("Tuning found nothing to score") && nothing.contains("dtmf"), qPrintable(nothing));
}

void TestDialogEndToEnd::sliderAtTopFindsNothing()
{
    // The right end asks for a perfect match (threshold 1.0), which a sound
    // in noise never gives: the worker must have read the slider.
    control<QSlider>("IDC_THRESHOLD")->setValue(20);
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    QVERIFY(m_ui->resultLines().isEmpty());
    QVERIFY2(control<QLabel>("IDC_STATUS")
                 ->text()
                 .startsWith("Search finished: 0 result(s) in input.wav, 1 sample(s) learnt"),
             qPrintable(control<QLabel>("IDC_STATUS")->text()));
}

void TestDialogEndToEnd::spectralMatcherFindsBothInsertions()
{
    // The choice beside the slider reaches the search: the spectral matcher
    // stamps each find with its own end, within a second of the insertion's.
    auto* matcher = control<QComboBox>("IDC_MATCHER");
    QCOMPARE(matcher->currentIndex(), 0);  // envelope unless chosen
    matcher->setCurrentIndex(1);
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    const std::vector<ResultRow>& rows = m_ui->dlg().Results().Rows();
    QCOMPARE(int(rows.size()), 2);
    for (std::size_t k = 0; k < 2; ++k) {
        // soundEnds are whole seconds, rounded down.
        const double late = rows[k].EndSeconds() - m_rec.soundEnds[k];
        QVERIFY2(late > -0.5 && late < 1.5, qPrintable(QString::number(rows[k].EndSeconds())));
        QVERIFY(rows[k].Score() >= 0.7f && rows[k].Score() <= 1.0f);
        // A spectral template spans whole hops of 256 samples plus one frame
        // of 1024 (the envelope matcher's, frames of 23 samples).
        const long span = std::lround((rows[k].EndSeconds() - rows[k].StartSeconds()) * 44100.0);
        QCOMPARE((span - 1024) % 256, 0L);
    }
}

void TestDialogEndToEnd::toneSearchListsTheCode()
{
    auto* progress = control<QProgressBar>("IDC_PROGRESS");
    bool reachedEnd = false;  // a value at the top of a range of the search's own
    connect(progress, &QProgressBar::valueChanged, this,
            [&](int value) { reachedEnd = reachedEnd || (value > 0 && value == progress->maximum()); });
    click("IDC_TONE_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 60000);
    const QString expected =
        QStringLiteral("00:00:%1      tone code 5695").arg(int(m_rec.codeEnds), 2, 10, QLatin1Char('0'));
    QCOMPARE(m_ui->resultLines(), QStringList{expected});
    QVERIFY(reachedEnd);  // the bar went all the way
}

void TestDialogEndToEnd::channelChoiceReachesBothSearches_data()
{
    QTest::addColumn<bool>("tones");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("finds");
    // The stereo input holds the sounds and the code in channel 1 only.
    QTest::newRow("sound, channel 1") << false << "1" << 2;
    QTest::newRow("sound, channel 0") << false << "0" << 0;
    QTest::newRow("tone, channel 1") << true << "1" << 1;
    QTest::newRow("tone, channel 0") << true << "0" << 0;
}

void TestDialogEndToEnd::channelChoiceReachesBothSearches()
{
    QFETCH(bool, tones);
    QFETCH(QString, channel);
    QFETCH(int, finds);
    auto* choice = control<QComboBox>("IDC_CHANNEL");
    choice->setCurrentIndex(choice->findData(channel));
    QCOMPARE(m_ui->dlg().Channel().index, channel.toInt());
    control<CInputBox>("IDC_IN_FILE")->setText(m_rec.stereoInput);
    // Both channels of the sample hold the sound: learnt on either.
    m_ui->chooser().samples << QStringList{m_rec.stereoSample};
    click("IDC_ADD_SAMPLES");
    click(tones ? "IDC_TONE_SEARCH" : "IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    const QString status = control<QLabel>("IDC_STATUS")->text();
    QVERIFY2(status.contains("finished"), qPrintable(status));
    QCOMPARE(m_ui->resultLines().size(), finds);
    for (const ResultRow& row : m_ui->dlg().Results().Rows())
        QCOMPARE(row.kind, tones ? ResultKind::Tone : ResultKind::Sound);
}

void TestDialogEndToEnd::timelineShowsLevelAndSelectsBothWays()
{
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    auto* timeline = control<CTimelineWidget>("IDC_TIMELINE");
    // One level per 8192-frame block of the 20 s input, from the search's
    // own reads; the loudest is an insertion or the dialled code.
    QCOMPARE(timeline->LevelCount(m_rec.input), std::size_t((20 * 44100 + 8191) / 8192));
    QVERIFY(timeline->LoudestLevel(m_rec.input) > 0.1f);
    QCOMPARE(timeline->Input(), m_rec.input);
    QVERIFY(std::abs(timeline->Duration() - 20.0) < 0.01);

    // Row -> mark.
    const CResultModel& model = m_ui->dlg().Results();
    QVERIFY(model.rowCount() >= 2);
    CResultTable* table = m_ui->table();
    const int second = table->ModelRowAt(1);
    table->SelectRow(second);
    QCOMPARE(timeline->SelectedFind(), second);

    // Mark -> row: a click in the middle of the first find's mark.
    const int first = table->ModelRowAt(0);
    const ResultRow& r = model.Row(first);
    const int x = (timeline->XOf(r.StartSeconds()) + timeline->XOf(r.EndSeconds())) / 2;
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(x, timeline->height() / 2));
    QCOMPARE(table->CurrentRow(), first);
    QCOMPARE(timeline->SelectedFind(), first);
    // Between the insertions (about 8 s away from either) there is no mark.
    QCOMPARE(timeline->FindAt(timeline->XOf(9.0)), -1);

    // The wheel zooms in around the pointer and back out to the whole.
    QWheelEvent in(QPointF(x, 5), timeline->mapToGlobal(QPointF(x, 5)), QPoint(), QPoint(0, 120 * 3), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(timeline, &in);
    QVERIFY(timeline->ViewSpan() > 0.0 && timeline->ViewSpan() < 20.0 * 0.6);
    QVERIFY(std::abs(timeline->XOf((r.StartSeconds() + r.EndSeconds()) / 2) - x) <= 2);  // the pointer's time stays
    table->SelectRow(second);  // a mark outside the view is brought into it
    const ResultRow& s2 = model.Row(second);
    QVERIFY(timeline->XOf(s2.EndSeconds()) >= 0 && timeline->XOf(s2.StartSeconds()) <= timeline->width());
    QWheelEvent out(QPointF(x, 5), timeline->mapToGlobal(QPointF(x, 5)), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(timeline, &out);
    QCOMPARE(timeline->ViewSpan(), 0.0);

    // Zoom to Find (Z) shows the selected find in the middle of its
    // neighbourhood, W the whole input again; a double click on a mark
    // zooms to its find, one off the marks shows the whole input.
    table->setFocus();
    table->SelectRow(second);
    click("IDC_ZOOM_FIND");
    const double length = s2.EndSeconds() - s2.StartSeconds();
    const double span = length + 2 * std::max(CTimelineWidget::kNeighbourhood, length);
    QCOMPARE(timeline->ViewSpan(), span);
    const double start = std::clamp((s2.StartSeconds() + s2.EndSeconds()) / 2 - span / 2, 0.0, 20.0 - span);
    QVERIFY2(std::abs(timeline->ViewStart() - start) < 1e-9, qPrintable(QString::number(timeline->ViewStart())));
    QTest::keyClick(table, Qt::Key_W);
    QCOMPARE(timeline->ViewSpan(), 0.0);
    QTest::keyClick(table, Qt::Key_Z);
    QCOMPARE(timeline->ViewSpan(), span);
    click("IDC_WHOLE_INPUT");
    QCOMPARE(timeline->ViewSpan(), 0.0);
    QTest::mouseDClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(x, timeline->height() / 2));
    QCOMPARE(table->CurrentRow(), first);
    QCOMPARE(timeline->ViewSpan(), length + 2 * std::max(CTimelineWidget::kNeighbourhood, length));
    int off = timeline->width() - 2;
    while (off > 0 && timeline->FindAt(off) >= 0) --off;
    QTest::mouseDClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(off, timeline->height() / 2));
    QCOMPARE(timeline->ViewSpan(), 0.0);
}

// The result times count from the start of the sample data: 5 MB of other
// chunks before it (about 57 s as file offset) move no line.
void TestDialogEndToEnd::chunksBeforeTheDataShiftNoTime()
{
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    for (const QString& input : {m_rec.input, m_rec.paddedInput}) {
        m_ui->chooser().inputs << input;
        click("IDC_BROWSE");
        click("IDC_START_SEARCH");
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    }
    // The list keeps both searches' finds: each input's times, in order.
    QList<std::uint32_t> times[2];
    for (const ResultRow& row : m_ui->dlg().Results().Rows())
        times[row.input == m_rec.paddedInput ? 1 : 0] << row.Seconds();
    for (QList<std::uint32_t>& t : times) std::sort(t.begin(), t.end());
    QCOMPARE(times[0].size(), 2);
    QCOMPARE(times[1], times[0]);
}


void TestDialogEndToEnd::levelTraceIsAtTheInputsOwnTimes_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("48 kHz") << 48000;
    QTest::newRow("22.05 kHz") << 22050;
    QTest::newRow("8 kHz") << 8000;
}

// Inputs not at 44.1 kHz are searched at a converted rate; the trace must
// still span the input and put a loud burst where it is.
void TestDialogEndToEnd::levelTraceIsAtTheInputsOwnTimes()
{
    QFETCH(int, rate);
    const int seconds = 20;
    std::vector<std::int16_t> pcm(std::size_t(seconds * rate));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        pcm[i] = std::int16_t(int(noise >> 24) - 128);  // quiet
    }
    for (int i = 15 * rate; i < 15 * rate + rate / 2; ++i)  // loud, 15.0 .. 15.5 s
        pcm[std::size_t(i)] = std::int16_t(20000 * std::sin(2 * M_PI * 440.0 * i / rate));
    const QString input = m_dir.filePath(QStringLiteral("burst-%1.wav").arg(rate));
    QVERIFY(testdata::WriteWav16(input.toStdString(), pcm, 1, std::uint32_t(rate)));

    control<CInputBox>("IDC_IN_FILE")->setText(input);
    m_ui->chooser().samples << QStringList{m_rec.sample};
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->dlg().IsSearching(), 120000);
    auto* timeline = control<CTimelineWidget>("IDC_TIMELINE");
    QCOMPARE(timeline->Input(), input);
    QVERIFY(std::abs(timeline->Duration() - seconds) < 0.01);
    const double block = 8192.0 / 44100;  // the longest a block can span
    QVERIFY2(std::abs(timeline->LevelsEnd(input) - seconds) < block,
             qPrintable(QString::number(timeline->LevelsEnd(input))));
    QVERIFY(timeline->LevelAt(input, 15.25) > 0.3f);
    for (double quiet : {5.0, 12.0, 17.5})
        QVERIFY2(timeline->LevelAt(input, quiet) < 0.05f, qPrintable(QString::number(quiet)));
}

QTEST_MAIN(TestDialogEndToEnd)
#include "dialog_end_to_end_test.moc"
