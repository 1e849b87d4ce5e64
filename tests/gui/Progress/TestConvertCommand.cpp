/*
 * Runs the main window's Convert button through whole batches and checks what the user would see.
 * A case writes small source files into its own numbered folder, lists them, clicks Convert, then
 * compares the windows and message boxes a BatchWatcher noted with the files on disk and those
 * still listed. One main window serves the whole run, so cleanup has to undo what a case left in
 * it. The watcher has to exist before the click, because click() returns only after the batch and
 * its message box are over.
 */
#include "BatchTesting.h"
#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "TestFolder.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

// The Convert button: the output-folder check, one batch in a progress window, and the report.
class TestConvertCommand : public QObject
{
    Q_OBJECT

private:
    TestFolder FFiles;
    // Raised by init before each data row as well as each plain test, so the first case works in
    // case1/ and no row meets an earlier row's output.
    int FCase = 0;

    // A fresh folder for each case.
    QString folder() const { return FFiles.filePath(QStringLiteral("case%1/").arg(FCase)); }

    // Names also given in notAudio get content that isn't audio, the others 0.2 s of FLAC. The
    // list keeps the order of names, which completionReport relies on.
    void listFlacs(const QStringList& names, const QStringList& notAudio = {})
    {
        QStringList paths;
        for (const QString& name : names) {
            QVERIFY(notAudio.contains(name) ? makeNotAudio(folder() + name) : makeFlac(folder() + name, 0.2));
            paths.append(folder() + name);
        }
        listFiles(paths);
    }

    // Enter takes the box's default button and Escape its escape button, so completionReport picks
    // an answer without looking for buttons.
    void pressEnter(QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }
    void pressEscape(QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FFiles.isValid());
        MainForm = new TMainForm;
        // A known position, with the size unchanged: completionReport measures the report's centre
        // against this geometry.
        MainForm->setGeometry(300, 200, MainForm->width(), MainForm->height());
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }

    void cleanupTestCase()
    {
        delete MainForm;
        MainForm = nullptr;
    }

    void init() { ++FCase; }

    // Without this, the other-folder choice made in outputFolderCheck would carry over to later
    // cases, which look for their output beside the sources.
    void cleanup()
    {
        MainForm->lstFilesToConvert->clear();
        MainForm->rbSameFolder->setChecked(true);
    }

    void outputFolderCheck_data()
    {
        QTest::addColumn<QString>("text"); // "<case>" stands for the case's folder
        QTest::addColumn<bool>("runs");
        // Rows are built once, before init runs for the first of them, so folder() would still
        // name the previous case here. The test therefore fills in the placeholder itself.
        QTest::newRow("empty") << QString() << false;
        // The test writes blocker as a plain file, so no folder can be created beneath it.
        QTest::newRow("a file, not a folder") << QStringLiteral("<case>blocker/sub") << false;
        QTest::newRow("three missing levels") << QStringLiteral("<case>one/two/three") << true;
        QTest::newRow("trailing delimiter") << QStringLiteral("<case>out/") << true;
    }

    void outputFolderCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, runs);
        text.replace(QStringLiteral("<case>"), folder());
        QVERIFY(makeFile(folder() + QStringLiteral("blocker")));
        listFlacs({QStringLiteral("a.flac")});
        MainForm->rbOtherFolder->setChecked(true);
        MainForm->edOutputFolder->setText(text);

        BatchWatcher watcher;
        MainForm->btnConvert->click();

        // A refused folder stops the command before a progress window opens.
        QCOMPARE(watcher.progressWindows, runs ? 1 : 0);
        // The edit keeps what was typed, including the trailing delimiter of the last row.
        QCOMPARE(MainForm->edOutputFolder->text(), text);
        if (runs) {
            QVERIFY(QFileInfo(QDir(text).filePath(QStringLiteral("a.mp3"))).isFile());
            QCOMPARE(watcher.messages.size(), 1);
            QCOMPARE(watcher.messages.first().title, QStringLiteral("Information"));
        } else {
            QCOMPARE(watcher.messages.size(), 1);
            QCOMPARE(watcher.messages.first().text, QStringLiteral("Cannot create the output folder."));
            QCOMPARE(watcher.messages.first().informativeText, QString());
            QCOMPARE(watcher.messages.first().icon, QMessageBox::Warning);
            QCOMPARE(MainForm->lstFilesToConvert->topLevelItemCount(), 1);
        }
    }

    void sameFolderIgnoresTheEdit()
    {
        listFlacs({QStringLiteral("a.flac")});
        // The same empty text is refused in outputFolderCheck, where the other folder is chosen.
        MainForm->edOutputFolder->setText(QString());
        BatchWatcher watcher;
        MainForm->btnConvert->click();
        QCOMPARE(watcher.progressWindows, 1);
        QVERIFY(QFileInfo(folder() + QStringLiteral("a.mp3")).isFile());
    }

    void completionReport_data()
    {
        QTest::addColumn<bool>("showFiles");
        QTest::newRow("Show Files") << true;
        QTest::newRow("Close") << false;
    }

    void completionReport()
    {
        QFETCH(bool, showFiles);
        // The folder two/ comes up twice, with one/ in between. The expected URLs are two/ then
        // one/: each folder once, in order of first appearance rather than sorted.
        listFlacs({QStringLiteral("two/a.flac"), QStringLiteral("one/b.flac"), QStringLiteral("two/c.flac")});
        OpenedUrls opened;
        BatchWatcher watcher(
            [this, showFiles](QMessageBox* box) { showFiles ? pressEnter(box) : pressEscape(box); });
        MainForm->btnConvert->click();

        QCOMPARE(watcher.messages.size(), 1);
        const ShownMessage& report = watcher.messages.first();
        QCOMPARE(report.title, QStringLiteral("Information"));
        QCOMPARE(report.text, QStringLiteral("The conversion completed successfully."));
        QCOMPARE(report.icon, QMessageBox::NoIcon);
        QCOMPARE(report.buttons, (QStringList{QStringLiteral("Show Files"), QStringLiteral("Close")}));
        QCOMPARE(report.defaultButton, QStringLiteral("Show Files"));
        QCOMPARE(report.escapeButton, QStringLiteral("Close"));
        // Relabelled: equally wide, wide enough for "Show Files", without the library's pictures.
        QCOMPARE(report.buttonWidths.size(), 2);
        QCOMPARE(report.buttonWidths.at(0), report.buttonWidths.at(1));
        QVERIFY(
            report.buttonWidths.at(0) >=
            QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(QStringLiteral("Show Files")) +
                20);
        QVERIFY(!report.buttonIcons);
        // Centres are whole pixels, so odd and even widths can round differently; hence the
        // tolerance.
        QVERIFY(qAbs(report.centre.x() - MainForm->geometry().center().x()) <= 2);

        const QList<QUrl> expected = {QUrl::fromLocalFile(folder() + QStringLiteral("two/")),
                                      QUrl::fromLocalFile(folder() + QStringLiteral("one/"))};
        QCOMPARE(opened.urls, showFiles ? expected : QList<QUrl>{});
    }

    void warningsWhenFilesAreLeft_data()
    {
        QTest::addColumn<QStringList>("notAudio");
        QTest::addColumn<QString>("warning");
        QTest::newRow("some converted")
            << QStringList{QStringLiteral("b.flac")} << QStringLiteral("Some files were not converted.");
        QTest::newRow("none converted") << QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac")}
                                        << QStringLiteral("Cannot convert the files.");
    }

    // The warning has its text alone and one OK button, however many files are left: the list
    // shows them, each marked with its reason.
    void warningsWhenFilesAreLeft()
    {
        QFETCH(QStringList, notAudio);
        QFETCH(QString, warning);
        listFlacs({QStringLiteral("a.flac"), QStringLiteral("b.flac")}, notAudio);
        BatchWatcher watcher;
        MainForm->btnConvert->click();

        QCOMPARE(watcher.messages.size(), 1);
        const ShownMessage& shown = watcher.messages.first();
        QCOMPARE(shown.title, QStringLiteral("Warning"));
        QCOMPARE(shown.text, warning);
        QCOMPARE(shown.informativeText, QString());
        QCOMPARE(shown.buttons.size(), 1);
        // The button's text may carry a mnemonic mark, as in "&OK", depending on the platform's
        // style.
        QCOMPARE(QString(shown.buttons.first()).remove(u'&'), QStringLiteral("OK"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        // Converted files leave the list: with only b.flac unreadable one entry remains, with both
        // unreadable two.
        QCOMPARE(MainForm->lstFilesToConvert->topLevelItemCount(), notAudio.size());
        QVERIFY(MainForm->btnConvert->isEnabled());
    }

    void cancelReportsNothing()
    {
        QVERIFY(makeFlac(folder() + QStringLiteral("a.flac"), 0.2));
        // Twenty seconds of sound, against 0.2 for the first file, so that this one is still being
        // converted when Cancel is clicked.
        QVERIFY(makeFlac(folder() + QStringLiteral("b.flac"), 20.0));
        listFiles({folder() + QStringLiteral("a.flac"), folder() + QStringLiteral("b.flac")});
        // Waits for the label to name b.flac, which means a.flac is already done; only b.flac may
        // then remain listed.
        BatchWatcher watcher({}, [](TProgressForm* form) {
            if (form->lblCurFile->text().startsWith(QStringLiteral("b.flac")))
                form->btnCancel->click();
        });
        MainForm->btnConvert->click();

        QCOMPARE(watcher.progressWindows, 1);
        QVERIFY(watcher.messages.isEmpty());
        QCOMPARE(listedFiles(*MainForm), QStringList{folder() + QStringLiteral("b.flac")});
        QVERIFY(MainForm->findChild<TProgressForm*>() == nullptr);
    }
};

// Written out instead of using QTEST_MAIN because the private configuration has to be set before
// the QApplication is created. The folder is declared first and so destroyed last, after the test
// and the application.
int main(int argc, char** argv)
{
    const TestFolder home;
    usePrivateConfiguration(home.path());
    QApplication app(argc, argv);
    TestConvertCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestConvertCommand.moc"
