/*
 * Converts real FLAC files through one main window and checks the outcome it returns, the items
 * left in its list and the files on disk. A test writes its sources, drops them on the list with
 * listFiles and calls runBatch, which converts them while a BatchWatcher looks at the progress
 * window. The window is built once in initTestCase and shared, so cleanup empties the list and
 * selects the same-folder output after each test. Files from most tests stay in a common folder,
 * which is why they work in subfolders of their own.
 */
#include "BatchTesting.h"
#include "LauncherEntryWatcher.h"
#include "MainWindowTesting.h"
#include "PrivateSessionBus.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// What a test learns from a batch: the window's outcome, and the current-file lines the watcher
// saw while it ran.
struct BatchResult
{
    bool cancel = false;
    QStringList folders;
    QStringList announced;
};

} // namespace

// The batch run of the progress window over real FLAC files, the real decoder plug-in and the
// real encoder, through the real main window.
class TestBatch : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so outputs of earlier tests are still there; a reused
    // subfolder would change the numbering of new files.
    TestFolder FFiles;
    // Owned by the main window: valid from initTestCase until cleanupTestCase deletes the form.
    QTreeWidget* FList = nullptr;

    QString path(const QString& relative) const { return FFiles.filePath(relative); }

    // Runs the listed files to the end and returns. onReport is called during the batch, so it can
    // read the progress window or press its buttons.
    BatchResult runBatch(std::function<void(TProgressForm*)> onReport = {})
    {
        // The watcher has to exist before the batch starts and until it returns, as the lines are
        // collected in between.
        BatchWatcher watcher({}, std::move(onReport));
        // The folder text is passed in either case; the radio buttons decide whether it is used.
        // It may still name the folder of an earlier row.
        const TMainForm::BatchOutcome outcome =
            MainForm->convertListedFiles(MainForm->edOutputFolder->text());
        return {outcome.cancelled, outcome.outputFolders, watcher.announced};
    }

private Q_SLOTS:
    // Qt Test calls this once before the tests. The window must be on screen first, since files
    // are dropped on it.
    void initTestCase()
    {
        QVERIFY(FFiles.isValid());
        MainForm = new TMainForm;
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        FList = MainForm->lstFilesToConvert;
    }

    void cleanupTestCase()
    {
        // The form is deleted here, while QApplication still exists, as widgets require.
        delete MainForm;
        MainForm = nullptr;
    }

    // Qt Test calls this after each test and each data row, also after a failed one. It matters
    // for failed and cancelled items, which stay in the list.
    void cleanup()
    {
        FList->clear();
        MainForm->rbSameFolder->setChecked(true);
    }

    void allConvert()
    {
        const QStringList sources = {path(QStringLiteral("all/a.flac")), path(QStringLiteral("all/b.flac")),
                                     path(QStringLiteral("all/c.flac"))};
        // The lengths differ by at least 0.2 seconds, far more than the 0.03 allowed below, so an
        // output made from the wrong source is noticed.
        const QList<double> seconds = {1.0, 0.5, 0.7};
        for (qsizetype i = 0; i < sources.size(); ++i)
            QVERIFY(makeFlac(sources.at(i), seconds.at(i)));
        listFiles(sources);
        QCOMPARE(FList->topLevelItemCount(), 3);

        // Started before the batch, so that the first updates are recorded too.
        LauncherEntryWatcher launcher;
        QVERIFY(launcher.isWatching());
        const BatchResult result = runBatch();

        // The conversions run on their own thread: a short file may start and end between two looks
        // at the window, so what was seen is checked to be in order and from the list.
        const QStringList expected = {QStringLiteral("a.flac (1 of 3):"), QStringLiteral("b.flac (2 of 3):"),
                                      QStringLiteral("c.flac (3 of 3):")};
        QVERIFY(!result.announced.isEmpty());
        qsizetype next = 0;
        for (const QString& line : result.announced) {
            // Each search starts after the last match. Seeing a and then c gives 0 and 2 and
            // passes; c and then a searches from 3, finds nothing and fails, as does a line seen
            // twice.
            next = expected.indexOf(line, next);
            QVERIFY2(next >= 0, qPrintable(result.announced.join(u'|')));
            ++next;
        }
        // Converted files leave the list, and an empty list disables the button.
        QCOMPARE(FList->topLevelItemCount(), 0);
        QVERIFY(!MainForm->btnConvert->isEnabled());
        QVERIFY(!result.cancel);
        // Three files went to the same folder, which is reported once and with its closing slash.
        QCOMPARE(result.folders, QStringList{path(QStringLiteral("all/"))});
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const DecodedMp3 mp3 =
                decodeMp3(QFileInfo(sources.at(i)).path() + u'/' +
                          QFileInfo(sources.at(i)).completeBaseName() + QStringLiteral(".mp3"));
            QVERIFY(mp3.ok);
            QVERIFY2(qAbs(mp3.seconds - seconds.at(i)) <= 0.03, qPrintable(QString::number(mp3.seconds)));
        }

        // The launcher entry rises through the batch and is cleared at its end.
        const QList<LauncherEntryWatcher::Update> updates = launcher.updates();
        QVERIFY(updates.size() > 3);
        double last = 0.0;
        // The loop stops before the last update, which is the one that clears the entry. The value
        // left in last is therefore the final visible progress and must be the full 1.0.
        for (qsizetype i = 0; i + 1 < updates.size(); ++i) {
            const double progress = updates.at(i).properties.value(QStringLiteral("progress")).toDouble();
            QVERIFY(progress >= last);
            last = progress;
            QCOMPARE(updates.at(i).properties.value(QStringLiteral("progress-visible")), QVariant(true));
        }
        QCOMPARE(last, 1.0);
        QCOMPARE(updates.last().properties.value(QStringLiteral("progress-visible")), QVariant(false));
    }

    void failedItemStaysMarked_data()
    {
        // Both rows break the middle file: one has b.flac without audio, the other deletes it.
        QTest::addColumn<bool>("removeAfterListing");
        QTest::newRow("not audio") << false;
        QTest::newRow("removed after it was listed") << true;
    }

    void failedItemStaysMarked()
    {
        QFETCH(bool, removeAfterListing);
        // The flag makes the folder fail0 or fail1, so the second row doesn't find the MP3 files
        // of the first.
        const QString folder = path(QStringLiteral("fail%1/").arg(removeAfterListing));
        QVERIFY(makeFlac(folder + QStringLiteral("a.flac"), 0.3));
        QVERIFY(makeNotAudio(folder + QStringLiteral("b.flac")));
        QVERIFY(makeFlac(folder + QStringLiteral("c.flac"), 0.3));
        listFiles({folder + QStringLiteral("a.flac"), folder + QStringLiteral("b.flac"),
                   folder + QStringLiteral("c.flac")});
        // Deleted only after the drop, so that the item is in the list and the failure comes from
        // the conversion.
        if (removeAfterListing)
            QVERIFY(QFile::remove(folder + QStringLiteral("b.flac")));

        const BatchResult result = runBatch();

        // The failure in the middle doesn't stop the batch: a and c are converted and leave the
        // list, and only b stays.
        QCOMPARE(listedFiles(*MainForm), QStringList{folder + QStringLiteral("b.flac")});
        const QTreeWidgetItem* failed = FList->topLevelItem(0);
        QCOMPARE(imageIndexOf(failed), 2);
        // The expected text comes from an error with just its kind set, so the test follows any
        // change of wording.
        ConversionError missing;
        missing.kind = removeAfterListing ? ConversionError::Kind::SourceMissing
                                          : ConversionError::Kind::SourceUnreadable;
        // The reason is the item's accessible description and follows its path in the tooltip.
        QCOMPARE(failed->data(0, Qt::AccessibleDescriptionRole).toString(), missing.describe());
        // The tooltip holds the reason as HTML, so the expected text is escaped in the same way
        // before the search.
        QVERIFY(failed->toolTip(0).contains(missing.describe().toHtmlEscaped()));
        // What a screen reader is told about the failed item's cell.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(FList);
        QVERIFY(list != nullptr);
        QString spoken;
        // The cell is found by its name among all accessible children, some of which may be null.
        // Without a match spoken stays empty and the comparison fails.
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* cell = list->child(i);
            if (cell != nullptr && cell->text(QAccessible::Name) == QStringLiteral("b.flac"))
                spoken = cell->text(QAccessible::Description);
        }
        QCOMPARE(spoken, missing.describe());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("a.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("b.mp3")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("c.mp3")));
        // A failed file doesn't count as a cancelled batch.
        QVERIFY(!result.cancel);
        QCOMPARE(result.folders, QStringList{folder});
    }

    void cancelInTheSecondFile()
    {
        const QString folder = path(QStringLiteral("cancel/"));
        QVERIFY(makeFlac(folder + QStringLiteral("a.flac"), 0.3));
        // Thirty seconds of audio keep the conversion going long enough for the watcher to catch
        // it under way; its neighbours are short.
        QVERIFY(makeFlac(folder + QStringLiteral("b.flac"), 30.0));
        QVERIFY(makeFlac(folder + QStringLiteral("c.flac"), 0.3));
        listFiles({folder + QStringLiteral("a.flac"), folder + QStringLiteral("b.flac"),
                   folder + QStringLiteral("c.flac")});

        // Stays -1 until the handler presses Cancel and is then 5, so the check after the batch
        // tells whether the click took place at all.
        int fileBarWhenCancelled = -1;
        // Runs at each look at the progress window. The label "12%" becomes 12, which is enough to
        // cancel, while an empty label reads as 0. Testing form->Cancel keeps later looks from
        // clicking again.
        const BatchResult result = runBatch([&fileBarWhenCancelled](TProgressForm* form) {
            const int shown = QString(form->lblCurFilePercentage->text()).remove(u'%').toInt();
            if (form->lblCurFile->text().startsWith(QStringLiteral("b.flac")) && !form->Cancel &&
                shown >= 5) {
                fileBarWhenCancelled = 5;
                form->btnCancel->click();
            }
        });

        QCOMPARE(fileBarWhenCancelled, 5);
        QVERIFY(result.cancel);
        // The finished a.flac has left the list; the interrupted file and the one after it remain,
        // in their order.
        QCOMPARE(listedFiles(*MainForm),
                 (QStringList{folder + QStringLiteral("b.flac"), folder + QStringLiteral("c.flac")}));
        // The cancelled file gets the failure image, and says why; the one not reached keeps its own.
        ConversionError cancelled;
        cancelled.kind = ConversionError::Kind::Cancelled;
        QCOMPARE(imageIndexOf(FList->topLevelItem(0)), 2);
        QCOMPARE(FList->topLevelItem(0)->data(0, Qt::AccessibleDescriptionRole).toString(),
                 cancelled.describe());
        QVERIFY(FList->topLevelItem(0)->toolTip(0).contains(cancelled.describe()));
        QCOMPARE(imageIndexOf(FList->topLevelItem(1)), 0);
        // The interrupted conversion leaves no partial output.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("b.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("c.mp3")));
        // The folder is still reported, because a.mp3 was finished before the cancel.
        QCOMPARE(result.folders, QStringList{folder});
    }

    // All names are relative to a temporary folder that each row gets for itself.
    void outputNames_data()
    {
        QTest::addColumn<QString>("otherFolder"); // empty: next to the sources
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QStringList>("folders");

        // Song.mp3 and Song (2).mp3 are taken, so the number rises to 3; the existing files are
        // not overwritten.
        QTest::newRow("numbered past existing files")
            << QString() << QStringList{QStringLiteral("n/Song.flac")}
            << QStringList{QStringLiteral("n/Song.mp3"), QStringLiteral("n/Song (2).mp3")}
            << QStringList{QStringLiteral("n/Song (3).mp3")} << QStringList{QStringLiteral("n/")};
        // Both sources are called x, so the second meets the x.mp3 just made from the first and
        // becomes x (2).mp3.
        QTest::newRow("same names into the other folder")
            << QStringLiteral("out") << QStringList{QStringLiteral("o1/x.flac"), QStringLiteral("o2/x.flac")}
            << QStringList{} << QStringList{QStringLiteral("out/x.mp3"), QStringLiteral("out/x (2).mp3")}
            << QStringList{QStringLiteral("out/")};
        // Only the last suffix is replaced: the base name is Live.2014, not Live.
        QTest::newRow("several dots")
            << QString() << QStringList{QStringLiteral("d/Live.2014.flac")}
            << QStringList{QStringLiteral("d/Live.2014.mp3")}
            << QStringList{QStringLiteral("d/Live.2014 (2).mp3")} << QStringList{QStringLiteral("d/")};
        // Folders in the order each first received a file; names that differ in case are two
        // folders on Linux.
        QTest::newRow("folders in order")
            << QString()
            << QStringList{QStringLiteral("Music/a.flac"), QStringLiteral("music/b.flac"),
                           QStringLiteral("Music/c.flac")}
            << QStringList{}
            << QStringList{QStringLiteral("Music/a.mp3"), QStringLiteral("music/b.mp3"),
                           QStringLiteral("Music/c.mp3")}
            << QStringList{QStringLiteral("Music/"), QStringLiteral("music/")};
    }

    void outputNames()
    {
        QFETCH(QString, otherFolder);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, folders);

        QTemporaryDir root;
        // Turns the row's names into full paths. The closing slash of names such as "n/" is kept,
        // as the reported folders have it too.
        const auto in = [&root](const QStringList& names) {
            QStringList paths;
            for (const QString& name : names)
                paths.append(root.filePath(name));
            return paths;
        };
        for (const QString& source : in(sources))
            QVERIFY(makeFlac(source, 0.2));
        for (const QString& file : in(existing))
            QVERIFY(makeFile(file));
        if (!otherFolder.isEmpty()) {
            QVERIFY(QDir().mkpath(root.filePath(otherFolder)));
            MainForm->rbOtherFolder->setChecked(true);
            MainForm->edOutputFolder->setText(root.filePath(otherFolder));
        }
        listFiles(in(sources));

        const BatchResult result = runBatch();

        QCOMPARE(FList->topLevelItemCount(), 0);
        // The size of a missing file is 0, so this checks that the output exists and that it has
        // content.
        for (const QString& output : in(outputs))
            QVERIFY2(QFileInfo(output).size() > 0, qPrintable(output));
        QCOMPARE(result.folders, in(folders));
    }

    // A source whose length the decoder cannot tell converts with the file bar as a marquee.
    void unknownLength()
    {
        const QString source = path(QStringLiteral("unknown/u.flac"));
        // The folder is made here because this test calls writeTestFlac directly, to pass its
        // options.
        QDir().mkpath(QFileInfo(source).path());
        TestFlacOptions options;
        options.seconds = 1.0;
        options.storeTotalSamples = false;
        QVERIFY(writeTestFlac(source, options));
        listFiles({source});

        // marquee records that the state was seen at least once. labelEmpty would stay true even
        // if it never was, so the two are only meaningful together.
        bool marquee = false;
        bool labelEmpty = true;
        runBatch([&](TProgressForm* form) {
            // A progress bar whose minimum and maximum are both 0 shows a moving busy indicator
            // instead of a share.
            marquee = marquee || form->pbCurFile->maximum() == 0;
            if (form->pbCurFile->maximum() == 0)
                labelEmpty = labelEmpty && form->lblCurFilePercentage->text().isEmpty();
        });

        QVERIFY(marquee);
        QVERIFY(labelEmpty);
        QCOMPARE(FList->topLevelItemCount(), 0);
        QVERIFY(decodeMp3(path(QStringLiteral("unknown/u.mp3"))).ok);
    }

    // Relies on cleanup having emptied the list: a batch without files ends normally and reports
    // no folder.
    void emptyList()
    {
        const BatchResult result = runBatch();
        QVERIFY(!result.cancel);
        QVERIFY(result.folders.isEmpty());
    }
};

// The folder and the bus are created before the application and, as locals, destroyed after it, so
// it has both for its whole life.
int main(int argc, char** argv)
{
    const TestFolder home;
    usePrivateConfiguration(home.path());
    const PrivateSessionBus bus;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    // Stops the program before any test runs, since allConvert needs the bus to watch the launcher
    // updates.
    if (!bus.isRunning())
        qFatal("No private session bus: is dbus-daemon installed?");
    TestBatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBatch.moc"
