#include "BatchTesting.h"
#include "ElidedLabel.h"
#include "TProgressForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

class RecordingTaskbar : public TaskbarProgress
{
public:
    void setProgressValue(std::int64_t completed, std::int64_t total) override
    {
        values.append({completed, total});
    }
    void setNoProgress() override { values.append({-1, -1}); }

    QList<QPair<std::int64_t, std::int64_t>> values;
};

} // namespace

// The progress window's arithmetic and display for one progress report, and its Cancel button
// reaching the batch while reports come in.
class TestProgressCallback : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BatchRunner> FRunner;
    std::unique_ptr<TProgressForm> FForm;
    RecordingTaskbar* FTaskbar = nullptr;

    // A batch of two files measured at Processed and Total - Processed bytes when it began; the
    // first has ended, and the second is the current one, measured at Current bytes as it starts.
    void setSizes(std::int64_t total, std::int64_t processed, std::int64_t current)
    {
        FForm->FProgress = BatchProgress({processed, total - processed});
        FForm->FProgress.fileStarted(0);
        FForm->FProgress.fileFinished(0);
        FForm->FProgress.setSize(1, current);
        FForm->FProgress.fileStarted(1);
        FForm->FCurrentIndex = 1;
    }

    // Shows one report, lets the window's event loop run as it does between reports, and tells
    // whether the batch has been asked to stop.
    bool report(std::int64_t position, std::int64_t size)
    {
        FForm->ProgressCallback(position, size);
        QCoreApplication::processEvents();
        return FRunner->cancelRequested();
    }

private Q_SLOTS:
    void init()
    {
        FRunner = std::make_unique<BatchRunner>(QList<ConversionRequest>{}, 1);
        FForm = std::make_unique<TProgressForm>(nullptr, *FRunner);
        // Shown here without a batch to run.
        FForm->FActivated = true;
        auto taskbar = std::make_unique<RecordingTaskbar>();
        FTaskbar = taskbar.get();
        FForm->FTaskbarProgress = std::move(taskbar);
    }

    void cleanup()
    {
        FForm.reset();
        FRunner.reset();
    }

    void form()
    {
        QCOMPARE(FForm->windowTitle(), QStringLiteral("Converting"));
        QCOMPARE(FForm->size(), QSize(385, 135));
        QVERIFY(!FForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(FForm->Timer->interval(), 100);
        QVERIFY(FForm->Timer->isActive());
        QCOMPARE(FForm->lblCurFilePercentage->text(), QStringLiteral("0%"));
        QCOMPARE(FForm->pbCurFile->maximum(), 100);
    }

    void percentages_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("processed");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("fileBar");
        QTest::addColumn<QString>("fileLabel");
        QTest::addColumn<int>("overallBar");
        QTest::addColumn<QString>("overallLabel");
        QTest::addColumn<qint64>("taskbar");

        QTest::newRow("worked example")
            << 500LL << 100LL << 300LL << 50LL << 200LL << 25 << "25%" << 35 << "35%" << 35LL;
        // 12.5 and 37.5 go to the even neighbour.
        QTest::newRow("1 of 8") << 800LL << 0LL << 800LL << 1LL << 8LL << 12 << "12%" << 12 << "12%" << 12LL;
        QTest::newRow("3 of 8") << 800LL << 0LL << 800LL << 3LL << 8LL << 38 << "38%" << 38 << "38%" << 38LL;
        QTest::newRow("file done") << 500LL << 100LL << 300LL << 200LL << 200LL << 100 << "100%" << 80
                                   << "80%" << 80LL;
        // Sources that grew after they were measured.
        QTest::newRow("past the total")
            << 500LL << 500LL << 20LL << 200LL << 200LL << 100 << "100%" << 100 << "104%" << 104LL;
        // A decoder that runs past its stated length: the bar and its label stop at full.
        QTest::newRow("past the length")
            << 500LL << 0LL << 500LL << 230LL << 200LL << 100 << "100%" << 100 << "115%" << 115LL;
        // Nothing measured when the run began: the overall bar stays at the start.
        QTest::newRow("nothing measured")
            << 0LL << 0LL << 0LL << 50LL << 200LL << 25 << "25%" << 0 << "0%" << 0LL;
    }

    void percentages()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, processed);
        QFETCH(qint64, current);
        QFETCH(qint64, position);
        QFETCH(qint64, size);
        setSizes(total, processed, current);

        QVERIFY(!report(position, size));

        QFETCH(int, fileBar);
        QFETCH(QString, fileLabel);
        QFETCH(int, overallBar);
        QFETCH(QString, overallLabel);
        QFETCH(qint64, taskbar);
        QCOMPARE(FForm->pbCurFile->value(), fileBar);
        QCOMPARE(FForm->lblCurFilePercentage->text(), fileLabel);
        QCOMPARE(FForm->pbOverall->value(), overallBar);
        QCOMPARE(FForm->lblOverallPercentage->text(), overallLabel);
        QCOMPARE(FTaskbar->values, (QList<QPair<std::int64_t, std::int64_t>>{{taskbar, 100}}));
    }

    // What the screen shows of a bar, in points of 100: the share of its groove painted in the
    // highlight colour, read along its middle.
    static int paintedPercentage(TProgressForm& form, QProgressBar* bar)
    {
        const QImage screen = form.screen()->grabWindow(form.winId()).toImage();
        const QRect groove(bar->mapTo(&form, QPoint(2, bar->height() / 2)), QSize(bar->width() - 4, 1));
        const QColor highlight = bar->palette().color(QPalette::Highlight);
        int painted = 0;
        for (int x = groove.left(); x <= groove.right(); ++x) {
            const QColor pixel = screen.pixelColor(x * screen.width() / form.width(),
                                                   groove.top() * screen.height() / form.height());
            painted += qAbs(pixel.hue() - highlight.hue()) < 20 && pixel.saturation() > 60 ? 1 : 0;
        }
        return qRound(100.0 * painted / groove.width());
    }

    // The window paints only inside the report; what it paints there is what the labels say,
    // also for steps smaller than the bar would repaint for by itself.
    void barsShowWhatTheirLabelsSay()
    {
        setSizes(4000, 0, 4000);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        for (std::int64_t position = 0; position <= 400; position += 10) {
            report(position, 4000);
            const int file = FForm->lblCurFilePercentage->text().chopped(1).toInt();
            const int overall = FForm->lblOverallPercentage->text().chopped(1).toInt();
            QVERIFY2(
                qAbs(paintedPercentage(*FForm, FForm->pbCurFile) - file) <= 1,
                qPrintable(
                    QStringLiteral("%1 at %2").arg(paintedPercentage(*FForm, FForm->pbCurFile)).arg(file)));
            QVERIFY(qAbs(paintedPercentage(*FForm, FForm->pbOverall) - overall) <= 1);
        }
    }

    // A long name is cut, the count after it never is.
    void longNamesAreCutBeforeTheCount_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Song.flac (2 of 5):") << false;
        QTest::newRow("long")
            << QStringLiteral("An extremely long artist name - An even longer album title (Deluxe Edition) - "
                              "01 - The first track.flac (12 of 140):")
            << true;
        QTest::newRow("long, with a count-like name")
            << QStringLiteral("Disc (1 of 2): a name long enough to be cut in any case, and then some more "
                              "words (3 of 4):.flac (1 of 1):")
            << true;
    }
    void longNamesAreCutBeforeTheCount()
    {
        QFETCH(QString, caption);
        QFETCH(bool, cut);
        auto* label = qobject_cast<ElidedLabel*>(FForm->lblCurFile);
        QVERIFY(label != nullptr);
        label->setText(caption);
        const QString shown = label->shownText(label->contentsRect().width());
        const QString count = caption.mid(caption.lastIndexOf(QStringLiteral(" (")));
        QVERIFY2(shown.endsWith(count), qPrintable(shown));
        QCOMPARE(shown.contains(QChar(0x2026)), cut);
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        if (!cut)
            QCOMPARE(shown, caption);
    }

    void unknownLengthRunsAsMarquee()
    {
        setSizes(500, 100, 300);
        QVERIFY(!report(4000, 0));
        QCOMPARE(FForm->pbCurFile->minimum(), 0);
        QCOMPARE(FForm->pbCurFile->maximum(), 0);
        QCOMPARE(FForm->lblCurFilePercentage->text(), QString());
        QCOMPARE(FForm->pbOverall->value(), 20);
        QCOMPARE(FForm->lblOverallPercentage->text(), QStringLiteral("20%"));
        QCOMPARE(FTaskbar->values.last().first, 20);

        // The next file has a length again.
        QVERIFY(!report(50, 200));
        QCOMPARE(FForm->pbCurFile->maximum(), 100);
        QCOMPARE(FForm->pbCurFile->value(), 25);
        QCOMPARE(FForm->lblCurFilePercentage->text(), QStringLiteral("25%"));
    }

    void cancelDuringTheReport()
    {
        setSizes(500, 0, 500);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!report(10, 200));

        // The click waits in the queue until the event loop runs.
        postClick(FForm->btnCancel);
        QVERIFY(!FForm->Cancel);
        QVERIFY(report(20, 200));
        QVERIFY(FForm->Cancel);
        QVERIFY(FForm->btnCancel->isEnabled());
        QVERIFY(report(30, 200));
    }

    void escapePressesCancel()
    {
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QCoreApplication::postEvent(FForm.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QVERIFY(report(0, 0));
        QVERIFY(FForm->isVisible());
    }
};

QTEST_MAIN(TestProgressCallback)
#include "TestProgressCallback.moc"
