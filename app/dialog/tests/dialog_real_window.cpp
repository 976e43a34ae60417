// harkling-dialog-real DEMO_DIR OUT.png: the program's main dialog in a real
// window on a real X server (run under xvfb-run), used as a user would: the
// input path typed into its box, the demo's samples dropped on the sample
// list, F5 to search, then Enter and Esc (the window must stay), Tone
// Search, a row selected; then the review loop: every find judged with the
// A and R keys, the accepted ones exported as Audacity labels, Tune...
// scoring against that review, Apply; then Tune... again on the demo's
// known insertions (its truth table as annotations). Saves pictures of the
// screen to OUT.png (the main window), OUT-channel.png (the channel choice
// open), OUT-spectrogram.png (the selected find beside its sample),
// OUT-review.png (the verdict column and the filter), OUT-tune.png
// (the Tune dialog over the window) and OUT-applied.png (each sample's
// threshold in the list), OUT-zoom.png (the splitter dragged to give the
// timeline room, tone codes typed, a find zoomed to), OUT-recent.png
// (the recent inputs) and OUT-flac.png (the demo input as a 48 kHz stereo
// FLAC with its sound on the second channel, searched on that channel, a
// find in the spectrogram), and exits 0 only when every step behaved. `make test` runs it through
// xvfb_end_to_end.sh.

#include "annotations.h"
#include "harkling_dlg.h"
#include "qt_file_chooser.h"
#include "result_model.h"
#include "result_table.h"
#include "sample_list.h"
#include "spectrogram_view.h"
#include "sound_fixtures.h"
#include "synthetic_drop.h"
#include "timeline_widget.h"

#include <sndfile.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

int g_failures = 0;

void check(bool ok, const char* what, const QString& detail = QString())
{
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    if (!ok) ++g_failures;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The program's own file choosers, but the annotations of Tune... come
// from the run.
class CDemoChooser final : public IFileChooser {
public:
    explicit CDemoChooser(QString annotations) : m_annotations(std::move(annotations)) {}
    QString chooseInput(QWidget* parent, const QString& folder) override { return m_qt.chooseInput(parent, folder); }
    QStringList chooseSamples(QWidget* parent, const QString& folder) override
    {
        return m_qt.chooseSamples(parent, folder);
    }
    QString chooseExport(QWidget* parent, const QString& folder, OutputFormat& format) override
    {
        if (exportPath.isEmpty()) return m_qt.chooseExport(parent, folder, format);
        format = OutputFormat::Audacity;
        return exportPath;
    }
    QString exportPath;  // set: the answer to Export, as Audacity labels
    QString chooseAnnotations(QWidget*, const QString&) override { return m_annotations; }

private:
    CQtFileChooser m_qt;
    QString m_annotations;
};

// The demo's truth table (what, start, end) as a CSV annotation file of
// its sound insertions; false if it cannot be read or written.
bool WriteAnnotations(const QDir& demo, const QString& to)
{
    QFile truth(demo.filePath("truth.tsv"));
    QFile out(to);
    if (!truth.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    for (const QByteArray& line : truth.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 3 && line.startsWith("sample-")) out.write(f[1] + ',' + f[2] + ',' + f[0] + '\n');
    }
    return true;
}

QString withSuffix(const QString& png, const char* suffix)
{
    QString path = png;
    return path.insert(path.size() - 4, QLatin1String(suffix));
}

// The first channel of a recording, as floats at full scale 1.
std::vector<float> FirstChannel(const QString& path, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(std::size_t(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = frames[i * std::size_t(info.channels)];
    rate = info.samplerate;
    return mono;
}

bool waitUntilIdle(const CHarklingDlg& dlg, int ms)
{
    QElapsedTimer t;
    t.start();
    while (dlg.IsSearching() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !dlg.IsSearching();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: harkling-dialog-real DEMO_DIR OUT.png\n");
        return 2;
    }
    const QDir demo(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    check(QGuiApplication::platformName() == "xcb", "a real X window", QGuiApplication::platformName());

    const QString annotations = QDir(QFileInfo(out).absolutePath()).filePath("dialog-real-window-truth.csv");
    check(WriteAnnotations(demo, annotations), "annotations written", annotations);
    auto chooser = std::make_unique<CDemoChooser>(annotations);
    CDemoChooser* demoChooser = chooser.get();
    CHarklingDlg dlg(std::move(chooser));
    dlg.resize(1280, 820);
    dlg.show();
    check(QTest::qWaitForWindowExposed(&dlg), "window shown");
    dlg.activateWindow();
    QTest::qWaitForWindowActive(&dlg);

    auto* box = dlg.findChild<QWidget*>("IDC_IN_FILE");
    auto* samples = dlg.findChild<CSampleList*>("IDC_SAMPLE_LIST");
    auto* table = dlg.findChild<CResultTable*>("IDC_RESULT_LIST");
    auto* status = dlg.findChild<QLabel*>("IDC_STATUS");
    if (!box || !samples || !table || !status) {
        std::fprintf(stderr, "controls missing\n");
        return 1;
    }

    // The input typed by hand, the samples dropped on the list.
    box->setFocus();
    QTest::keyClicks(box, demo.filePath("input.wav"));
    check(dlg.InFile() == demo.filePath("input.wav"), "input typed", dlg.InFile());
    const QStringList files = demo.entryList({"sample-*.wav"}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& f : files) paths << demo.filePath(f);
    const bool dropped = dropFiles(samples->viewport(), paths);
    check(dropped && samples->Count() == paths.size() && paths.size() == 3, "samples dropped",
          QString::number(samples->Count()));
    bool allUsable = true;
    for (int i = 0; i < samples->Count(); ++i) allUsable = allUsable && samples->IsUsable(i);
    check(allUsable, "samples checked usable");

    // F5 searches; Enter in the box meanwhile closes nothing.
    QTest::keyClick(&dlg, Qt::Key_F5);
    check(dlg.IsSearching(), "F5 started the search");
    QTest::keyClick(box, Qt::Key_Return);
    check(dlg.isVisible() && dlg.IsSearching(), "Enter during the search: window and search stay");
    const bool searched = waitUntilIdle(dlg, 120000);
    check(searched, "search finished", status->text());
    // As many finds as the demo inserted sounds (truth.tsv: what, start, end).
    int inserted = 0;
    QFile truth(demo.filePath("truth.tsv"));
    if (truth.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : truth.readAll().split('\n')) inserted += line.startsWith("sample-") ? 1 : 0;
    }
    const int finds = dlg.Results().rowCount();
    check(inserted > 0 && finds == inserted, "the demo's insertions found",
          QStringLiteral("%1 of %2").arg(finds).arg(inserted));

    // Enter and Esc with results on screen: the window stays, nothing asked.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    pump(100);
    check(dlg.isVisible(), "Enter and Esc leave the window open");
    check(dlg.Results().rowCount() == finds, "and every result stays");

    // The tone search on its worker, then a find selected for review.
    dlg.OnToneSearch();
    const bool toned = waitUntilIdle(dlg, 60000);
    check(toned, "tone search finished", status->text());
    check(dlg.Results().rowCount() == finds + 1, "tone code listed once");
    table->setFocus();
    table->SelectRow(table->ModelRowAt(2));
    // Listening through Qt Multimedia: it plays, or (no device here) the
    // status line says why; either way the window goes on.
    QTest::keyClick(table, Qt::Key_Space);
    const QString listened = status->text();
    check(listened.startsWith("Playing the find") || listened.contains("no audio output device"), "Space on a find",
          listened);
    QTest::keyClick(table, Qt::Key_Space);
    check(!dlg.IsListening(), "Space again: silence");
    // The selected find by eye: the input around it beside its sample.
    if (auto* view = dlg.findChild<CSpectrogramView*>("IDC_SPECTROGRAM")) {
        pump(200);
        check(view->InputSpectrogram().frames > 0 && view->SampleSpectrogram().frames > 0,
              "spectrogram of the find and its sample", view->Message());
        const QPixmap picture = view->grab();
        check(!picture.isNull() && picture.save(withSuffix(out, "-spectrogram")),
              "screenshot of the spectrogram saved");
    } else {
        check(false, "spectrogram view present");
    }
    pump(300);

    const QPixmap shot = dlg.screen()->grabWindow(0);
    check(!shot.isNull() && shot.save(out), "screenshot saved", out);

    // The channel choice open: every channel by number and the mix.
    if (auto* channel = dlg.findChild<QComboBox*>("IDC_CHANNEL")) {
        channel->showPopup();
        pump(300);
        const QPixmap open = dlg.screen()->grabWindow(0);
        check(!open.isNull() && open.save(withSuffix(out, "-channel")), "screenshot of the channel choice saved");
        channel->hidePopup();
        check(channel->count() > 2 && channel->itemData(channel->count() - 1).toString() == "mix",
              "channels listed, the mix last", channel->itemText(channel->count() - 1));
    } else {
        check(false, "channel choice present");
    }

    // The review: the first find rejected, every other accepted, each key
    // moving on to the next find; the rejected one under its filter.
    table->setFocus();
    table->SelectRow(table->ModelRowAt(0));
    QTest::keyClick(table, Qt::Key_R);
    for (int shown = 1; shown < dlg.Results().rowCount(); ++shown) QTest::keyClick(table, Qt::Key_A);
    int accepted = 0;
    int rejected = 0;
    for (const ResultRow& r : dlg.Results().Rows()) {
        accepted += r.verdict == Verdict::Accepted ? 1 : 0;
        rejected += r.verdict == Verdict::Rejected ? 1 : 0;
    }
    check(rejected == 1 && accepted == finds, "every find judged by key",
          QStringLiteral("%1 accepted, %2 rejected").arg(accepted).arg(rejected));
    auto* filter = dlg.findChild<QComboBox*>("IDC_REVIEW_FILTER");
    auto* exportReview = dlg.findChild<QPushButton*>("IDC_EXPORT_REVIEW");
    if (filter && exportReview) {
        filter->setCurrentIndex(filter->findData(int(ReviewFilter::Accepted)));
        pump(200);
        check(table->ShownCount() == accepted, "the accepted filter shows the accepted finds");
        const QPixmap reviewShot = dlg.screen()->grabWindow(0);
        check(!reviewShot.isNull() && reviewShot.save(withSuffix(out, "-review")), "screenshot of the review saved");
        filter->setCurrentIndex(filter->findData(int(ReviewFilter::All)));

        // The accepted finds as Audacity labels, which tune reads as truth.
        demoChooser->exportPath = QDir(QFileInfo(out).absolutePath()).filePath("dialog-real-window-review.txt");
        QFile::remove(demoChooser->exportPath);
        exportReview->click();
        const AnnotationFile labels = ReadAnnotations(demoChooser->exportPath.toStdString());
        check(labels.ok && int(labels.annotations.size()) == accepted, "review exported as labels",
              QString::fromStdString(labels.error) + status->text());
    } else {
        check(false, "review filter and Export Review present");
    }

    // Tune... on the review: the question answered "Use the Review", the
    // table shown, Apply.
    bool reviewChosen = false;
    QString reviewBest;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text().remove('&') == "Use the Review") {
                    reviewChosen = true;
                    b->click();
                }
            }
        } else if (auto* tune = qobject_cast<QDialog*>(modal); tune && tune->objectName() == "IDD_TUNE") {
            answer.stop();
            pump(200);
            if (auto* label = tune->findChild<QLabel*>("IDC_TUNE_BEST")) reviewBest = label->text();
            if (auto* apply = tune->findChild<QPushButton*>("IDC_TUNE_APPLY")) apply->click();
        }
    });
    answer.start();
    dlg.OnTune();
    const bool reviewTuned = waitUntilIdle(dlg, 120000);
    pump(200);
    answer.stop();
    check(reviewTuned && reviewChosen, "Tune... took the review as its truth", status->text());
    check(reviewBest.startsWith("Best threshold for all samples:"), "and showed its table", reviewBest);
    check(status->text().startsWith("Tuning applied"), "Apply after tuning on the review", status->text());

    // Tune... on the demo's truth file (the review questions answered
    // "Choose a File..."): the table shows up with the best threshold; a
    // picture of it is taken, then Apply gives each sample its best threshold.
    QString best;
    int tableRows = 0;
    bool tuneShot = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text().remove('&') == "Choose a File...") b->click();
            }
            return;
        }
        auto* tune = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!tune || tune->objectName() != "IDD_TUNE" || !tune->isVisible()) return;
        watch.stop();
        pump(300);
        if (auto* label = tune->findChild<QLabel*>("IDC_TUNE_BEST")) best = label->text();
        if (auto* view = tune->findChild<QTableWidget*>("IDC_TUNE_TABLE")) tableRows = view->rowCount();
        const QPixmap picture = tune->screen()->grabWindow(0);
        tuneShot = !picture.isNull() && picture.save(withSuffix(out, "-tune"));
        if (auto* apply = tune->findChild<QPushButton*>("IDC_TUNE_APPLY")) apply->click();
    });
    watch.start();
    dlg.OnTune();
    const bool tuned = waitUntilIdle(dlg, 120000);
    pump(200);
    check(tuned && tableRows > 0, "Tune... showed its table", QString::number(tableRows));
    check(best.startsWith("Best threshold for all samples:"), "with the best threshold", best);
    check(tuneShot, "Tune screenshot saved", withSuffix(out, "-tune"));
    bool everyThreshold = samples->Count() == 3;
    for (int i = 0; i < samples->Count(); ++i) everyThreshold = everyThreshold && samples->Threshold(i).has_value();
    check(everyThreshold && status->text().startsWith("Tuning applied"), "Apply set each sample's threshold",
          status->text());
    const QPixmap applied = dlg.screen()->grabWindow(0);
    check(!applied.isNull() && applied.save(withSuffix(out, "-applied")), "screenshot after Apply saved");

    // The splitter above the timeline dragged up with the mouse: the
    // table gives the timeline room.
    auto* splitter = dlg.findChild<QSplitter*>("IDC_SPLITTER");
    auto* timeline = dlg.findChild<CTimelineWidget*>("IDC_TIMELINE");
    auto* codes = dlg.findChild<QLineEdit*>("IDC_TONE_CODES");
    if (splitter && timeline && codes) {
        const int before = timeline->height();
        QSplitterHandle* handle = splitter->handle(2);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(handle, grip - QPoint(0, 40));
        QTest::mouseMove(handle, grip - QPoint(0, 80));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 80));
        pump(200);
        check(timeline->height() >= before + 60, "the splitter gave the timeline room",
              QStringLiteral("%1 -> %2").arg(before).arg(timeline->height()));

        // Tone codes typed: the default code and one more.
        codes->setFocus();
        QTest::keyClicks(codes, "5695, *0#");
        dlg.OnToneSearch();
        const bool coded = waitUntilIdle(dlg, 60000);
        int codeRows = 0;
        for (const ResultRow& r : dlg.Results().Rows()) codeRows += r.Sample() == "tone code 5695" ? 1 : 0;
        check(coded && codeRows == 1, "tone search with the codes typed", status->text());

        // Z on the second sound find: its neighbourhood in the timeline.
        table->setFocus();
        int sound = -1;
        for (int shown = 0, seen = 0; shown < table->ShownCount(); ++shown) {
            const int row = table->ModelRowAt(shown);
            if (dlg.Results().Row(row).kind == ResultKind::Sound && ++seen == 2) sound = row;
        }
        table->SelectRow(sound);
        QTest::keyClick(table, Qt::Key_Z);
        pump(300);
        check(sound >= 0 && timeline->ViewSpan() > 0.0 && timeline->ViewSpan() < 30.0 &&
                  timeline->SelectedFind() == sound,
              "Z zoomed the timeline to the find", QString::number(timeline->ViewSpan()));
        const QPixmap zoomed = dlg.screen()->grabWindow(0);
        check(!zoomed.isNull() && zoomed.save(withSuffix(out, "-zoom")), "screenshot of the zoomed timeline saved");
        QTest::keyClick(table, Qt::Key_W);
        check(timeline->ViewSpan() == 0.0, "W showed the whole input again");
    } else {
        check(false, "splitter, timeline and tone codes present");
    }

    // The recent inputs: the typed input, searched.
    if (auto* recent = dlg.findChild<QPushButton*>("IDC_RECENT_INPUTS")) {
        recent->click();
        pump(300);
        auto* menu = dlg.findChild<QMenu*>("IDC_RECENT_MENU");
        const QString first = menu && !menu->actions().isEmpty() ? menu->actions().front()->data().toString() : "";
        const bool listed = menu && menu->isVisible() && first == demo.filePath("input.wav");
        check(listed, "Recent lists the input searched", first);
        const QPixmap recentShot = dlg.screen()->grabWindow(0);
        check(!recentShot.isNull() && recentShot.save(withSuffix(out, "-recent")), "screenshot of Recent saved");
        if (menu) menu->hide();
    } else {
        check(false, "Recent present");
    }

    // The demo input at 48 kHz in a stereo FLAC, silent on channel 0 and
    // the input on channel 1: searched on channel 1, a find seen (and
    // heard) at the file's own rate on that channel.
    int rate = 0;
    const std::vector<float> mono = FirstChannel(demo.filePath("input.wav"), rate);
    const QString flac = QDir(QFileInfo(out).absolutePath()).filePath("dialog-real-window-input.flac");
    const bool written =
        !mono.empty() && fixtures::WriteSound(flac.toStdString(), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2,
                                              fixtures::Spread(fixtures::Resampled(mono, rate, 48000), 2, 1));
    check(written, "48 kHz stereo FLAC written", flac);
    auto* inputBox = dlg.findChild<QLineEdit*>("IDC_IN_FILE");
    auto* view = dlg.findChild<CSpectrogramView*>("IDC_SPECTROGRAM");
    if (written && inputBox && view) {
        inputBox->setText(flac);
        dlg.SetChannel(ChannelChoice::Index(1));
        pump(100);
        dlg.OnStartSearch();
        const bool searchedFlac = waitUntilIdle(dlg, 120000);
        int flacFinds = 0;
        int row = -1;
        for (int r = 0; r < dlg.Results().rowCount(); ++r) {
            if (dlg.Results().Row(r).input != flac) continue;
            ++flacFinds;
            if (flacFinds == 2) row = r;
        }
        check(searchedFlac && flacFinds == finds, "the FLAC's channel 1 holds the demo's finds",
              QStringLiteral("%1 of %2; %3").arg(flacFinds).arg(finds).arg(status->text()));
        table->setFocus();
        table->SelectRow(row);
        pump(300);
        check(row >= 0 && view->InputSpectrogram().frames > 0 && view->Message().isEmpty() &&
                  std::abs(view->InputSpectrogram().hzPerBin * 512 - 48000.0) < 1.0,
              "spectrogram of the FLAC find at 48 kHz", view->Message());
        QTest::keyClick(table, Qt::Key_Space);
        const QString heard = status->text();
        check(heard.startsWith("Playing the find") || heard.contains("no audio output device"),
              "Space on the FLAC find", heard);
        if (dlg.IsListening()) QTest::keyClick(table, Qt::Key_Space);
        pump(300);
        const QPixmap flacShot = dlg.screen()->grabWindow(0);
        check(!flacShot.isNull() && flacShot.save(withSuffix(out, "-flac")), "screenshot of the FLAC find saved");
    } else {
        check(false, "input box and spectrogram present");
    }

    // Leave without a question: the results count as discarded on purpose.
    dlg.Results().MarkAllExported();
    dlg.reject();
    return g_failures == 0 ? 0 : 1;
}
