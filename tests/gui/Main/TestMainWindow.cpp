// The main window: its start-up state, the file list (drops, the "Add Files" dialog, the duplicate
// test), the commands on the selection, the output-folder controls and the settings it keeps.

#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TestAudio.h"
#include "audio/AudioLibrary/bass.h"
#include "platform/Paths/NativePath.h"
#include "platform/Settings/StoredSettings.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Makes an empty file together with its missing parent folders. A failed QVERIFY here returns from
// this helper only: the test is marked as failed, but its caller runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// isHidden() asks whether the label itself was hidden, whatever the state of its window. Both
// labels must be showing, so a false result also covers the case of just one being hidden.
bool hintsShown(const TMainForm& form)
{
    return !form.lblAddFiles->isHidden() && !form.lblDropFilesTip->isHidden();
}

// The point is in the coordinates of the list's viewport, so clicks that use it must be sent to
// viewport() and not to the list. The row must exist.
QPoint rowCentre(const TMainForm& form, int row)
{
    QTreeWidget* list = form.lstFilesToConvert;
    return list->visualItemRect(list->topLevelItem(row)).center();
}

} // namespace

// Each test starts with an empty settings store and a new temporary folder, both from init(). The
// shared window is created only when a test first asks for it through mainForm() or drop(), so a
// test can prepare settings or files beforehand, or build a window of its own instead. cleanup()
// destroys the shared window before the next init() replaces the folder.
class TestMainWindow : public QObject
{
    Q_OBJECT

public:
    explicit TestMainWindow(QString root) : FRoot(std::move(root)) {}

private:
    // The root given to usePrivateConfiguration(), kept to work out the default music folder.
    QString FRoot;
    // Assigning a new one in init() deletes the previous test's folder with its contents.
    std::unique_ptr<QTemporaryDir> FFiles;
    std::unique_ptr<TMainForm> FForm;

    // Joins the names without looking at the disk, so it also serves for files that do not exist.
    // A trailing slash is kept: "sub/" stays a folder path ending in a slash, as the list and the
    // opened URLs have it.
    QString path(const QString& relative) const { return FFiles->filePath(relative); }
    QStringList paths(const QStringList& relative) const
    {
        QStringList paths;
        for (const QString& name : relative)
            paths.append(path(name));
        return paths;
    }
    // Creates and shows the window on the first call of a test and returns the same one
    // afterwards. Settings are read at creation, so values meant for the window must be stored
    // before this is called.
    TMainForm& mainForm()
    {
        if (!FForm) {
            FForm = std::make_unique<TMainForm>();
            FForm->show();
        }
        return *FForm;
    }
    // Dropped on the middle of the list, where the hints are.
    void drop(const QStringList& relative)
    {
        // The centre is taken in the list's own coordinates and mapped to the window's, which
        // dropPaths() expects. The widget found there may be a hint label lying over the list;
        // dropPaths() then climbs to a parent that accepts drops.
        QTreeWidget* list = mainForm().lstFilesToConvert;
        dropPaths(&mainForm(), list->mapTo(&mainForm(), list->rect().center()), paths(relative));
    }

private Q_SLOTS:
    void init()
    {
        // Cleared here and not in cleanup() alone, because a window writes its settings when it is
        // destroyed. Whatever the previous test's window left behind is gone before this test
        // creates its own.
        clearStoredSettings();
        FFiles = std::make_unique<QTemporaryDir>();
    }
    // Runs after failed tests as well, so no window is carried over into the next test.
    void cleanup() { FForm.reset(); }

    void startsWithComposedCaptionsAndNoBanner()
    {
        TMainForm& form = mainForm();
        QCOMPARE(form.windowTitle(), QStringLiteral("Quenby"));
        QCOMPARE(form.lblFilesToConvert->text(), QStringLiteral("FLAC files to convert:"));
        QCOMPARE(form.btnConvert->text(), QStringLiteral("Convert to MP3"));
        QCOMPARE(form.btnWebSite->text(), QStringLiteral("More Features"));
        QVERIFY(form.btnAdvanced->isHidden());

        // The banner's 64 pixels are gone and the main panel sits at the top; the size is fixed.
        QVERIFY(form.pnlHighEndAudioConversion->isHidden());
        QCOMPARE(form.pnlMain->y(), 0);
        // The height is 416 less the banner's 64, which makes 352. Equal minimum and maximum sizes
        // are what keep the user from resizing the window.
        QCOMPARE(form.size(), QSize(441, 416 - 64));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        QVERIFY(hintsShown(form));
        QVERIFY(!form.btnConvert->isEnabled());
        // Buttons are widgets and menu items are actions, with QObject as their common base. The
        // "enabled" property exists in both, so one loop can read it by name.
        for (QObject* command :
             {static_cast<QObject*>(form.btnRemove), static_cast<QObject*>(form.mniPlay),
              static_cast<QObject*>(form.mniOpenFolder), static_cast<QObject*>(form.mniRemove)})
            QVERIFY2(!command->property("enabled").toBool(), qPrintable(command->objectName()));
    }

    // The library is open with the FLAC decoder while the window lives, and closed after it.
    void opensTheAudioLibraryForTheWindowsLifetime()
    {
        // A real FLAC file is needed here, unlike in the list tests, because the library has to
        // decode it. A tenth of a second is enough to open a stream.
        const QString flac = path(QStringLiteral("tone.flac"));
        TestFlacOptions shortTone;
        shortTone.seconds = 0.1;
        QVERIFY(writeTestFlac(flac, shortTone));
        const QByteArray name = QFile::encodeName(flac);
        {
            // The inner block bounds the window's life: the stream must open inside it, and the
            // same call must fail after the closing brace.
            TMainForm form;
            const HSTREAM stream =
                BASS_StreamCreateFile(BASSFALSE, name.constData(), 0, 0, BASS_STREAM_DECODE);
            QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
            BASS_StreamFree(stream);
        }
        // The file is still there and was readable a moment ago, so the failure must come from the
        // library. The error code confirms it: BASS_ERROR_INIT means the library is not
        // initialised, not that the file could not be opened. The code is read right after the
        // failed call, since it reports the latest one.
        QCOMPARE(BASS_StreamCreateFile(BASSFALSE, name.constData(), 0, 0, BASS_STREAM_DECODE), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    }

    // The names are relative to the test's folder and no file is created for them. Admission
    // therefore depends on the name and on what is already listed, not on the file being there.
    void admitsDroppedFiles_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("any case of .flac, missing files too")
            << QStringList{QStringLiteral("Music/Song.FLAC")}
            << QStringList{QStringLiteral("Music/Song.FLAC")};
        // Three near misses: the ending in the middle of the name, another ending, and a space
        // after the right one.
        QTest::newRow("other endings refused")
            << QStringList{QStringLiteral("a.flac.bak"), QStringLiteral("b.mp3"), QStringLiteral("c.flac ")}
            << QStringList{};
        // The refused x.mp3 leaves no gap, and the rest is not sorted: c, x, a, b gives c, a, b.
        QTest::newRow("drop order kept")
            << QStringList{QStringLiteral("c.flac"), QStringLiteral("x.mp3"), QStringLiteral("a.flac"),
                           QStringLiteral("b.flac")}
            << QStringList{QStringLiteral("c.flac"), QStringLiteral("a.flac"), QStringLiteral("b.flac")};
        QTest::newRow("duplicate refused")
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("a.flac")}
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac")};
        // The three paths differ as strings but name one file, so comparing the text alone would
        // list it three times. The first spelling is the one that stays.
        QTest::newRow("one file under several spellings")
            << QStringList{QStringLiteral("Music/a.flac"), QStringLiteral("Music/./a.flac"),
                           QStringLiteral("Music//a.flac")}
            << QStringList{QStringLiteral("Music/a.flac")};
#ifdef Q_OS_WIN
        QTest::newRow("names differing in case are one file")
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("A.FLAC")}
            << QStringList{QStringLiteral("a.flac")};
#else
        QTest::newRow("names differing in case are two files")
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("A.FLAC")}
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("A.FLAC")};
#endif
    }
    // The hints and the Convert button are checked along with the list, since both depend on
    // whether it is empty. A drop in which everything is refused must leave the hints visible and
    // the button disabled.
    void admitsDroppedFiles()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, listed);
        drop(dropped);
        QCOMPARE(listedFiles(mainForm()), paths(listed));
        QCOMPARE(hintsShown(mainForm()), listed.isEmpty());
        QCOMPARE(mainForm().btnConvert->isEnabled(), !listed.isEmpty());
    }

    void laysOutAnItem()
    {
        drop({QStringLiteral("Music/Song.FLAC")});
        const QTreeWidgetItem* item = mainForm().lstFilesToConvert->topLevelItem(0);
        // The path is split at its last slash: the name goes to the first column with its case
        // kept, the folder to the second with its closing slash.
        QCOMPARE(item->text(0), QStringLiteral("Song.FLAC"));
        QCOMPARE(item->text(1), path(QStringLiteral("Music/")));
        QVERIFY(!item->icon(0).isNull());
    }

    // The rows share the tree built in scansDroppedFolders(). Dropping "src" yields a.flac alone:
    // b.txt has the wrong ending, .c.flac is hidden, e.flac lies one level down, and x.flac is a
    // folder.
    void scansDroppedFolders_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("only visible files directly inside")
            << QStringLiteral("src") << QStringList{QStringLiteral("src/a.flac")};
        QTest::newRow("a folder named like a FLAC file is scanned")
            << QStringLiteral("src/x.flac") << QStringList{QStringLiteral("src/x.flac/f.flac")};
        // Hidden files are skipped only while scanning a folder. One that the user drops by itself
        // is taken.
        QTest::newRow("a hidden file dropped itself")
            << QStringLiteral("src/.c.flac") << QStringList{QStringLiteral("src/.c.flac")};
        QTest::newRow("trailing delimiter")
            << QStringLiteral("src/d/") << QStringList{QStringLiteral("src/d/e.flac")};
        QTest::newRow("nothing to convert") << QStringLiteral("empty") << QStringList{};
    }
    void scansDroppedFolders()
    {
        QFETCH(QString, dropped);
        QFETCH(QStringList, listed);
        // touch() also creates the folders d and x.flac as parents of the files in them. The
        // "empty" folder has no file, so it needs its own mkpath().
        for (const char* name :
             {"src/a.flac", "src/b.txt", "src/.c.flac", "src/d/e.flac", "src/x.flac/f.flac"})
            touch(path(QLatin1StringView(name)));
        QDir().mkpath(path(QStringLiteral("empty")));
        drop({dropped});
        QCOMPARE(listedFiles(mainForm()), paths(listed));
    }

    // Names that are not UTF-8, in a dropped folder or dropped themselves, are listed by their bytes:
    // two of them never become one item, and each opens again.
    void listsNamesByTheirBytes()
    {
        const QByteArray folder = QFile::encodeName(path(QStringLiteral("bytes")));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bytes"))));
        // The single bytes E9 and EA are not valid UTF-8. A decoder that puts a replacement
        // character for each would turn both names into the same string, and the second file would
        // be refused as a duplicate.
        for (const char* name : {"/a\xe9.flac", "/a\xea.flac"}) {
            QFile file;
            // The file is created through fopen() because that takes the name as raw bytes, while
            // a QFile name would first have to pass through QString. AutoCloseHandle makes the
            // QFile close the handle when it goes out of scope.
            QVERIFY(file.open(std::fopen((folder + name).constData(), "w"), QIODevice::WriteOnly,
                              QFileDevice::AutoCloseHandle));
        }
        drop({QStringLiteral("bytes")});
        // Dropped again, this time as a file: it must match the item found by the folder scan, so
        // the count below stays at two.
        drop({decodeFileName("bytes/a\xe9.flac")});
        const QStringList listed = listedFiles(mainForm());
        QCOMPARE(listed.size(), 2);
        // Encoding the listed path must give back exactly the bytes on the disk, or the file could
        // not be opened later.
        QCOMPARE(encodeFileName(listed.at(0)), folder + "/a\xe9.flac");
        QCOMPARE(encodeFileName(listed.at(1)), folder + "/a\xea.flac");
        // Removed by its bytes as well, so the cleaning up does not depend on these names
        // surviving a trip through QString.
        std::filesystem::remove_all(std::string(folder.constData()));
    }

    // Whoever removes an item (Remove, or the batch deleting a converted one), its path may be
    // listed again afterwards.
    void removedPathsCanBeAddedAgain()
    {
        TMainForm& form = mainForm();
        drop({QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac")});
        form.lstFilesToConvert->selectAll();
        QTest::keyClick(form.lstFilesToConvert, Qt::Key_Delete);
        QVERIFY(listedFiles(form).isEmpty());
        QVERIFY(hintsShown(form));
        QVERIFY(!form.btnConvert->isEnabled());

        drop({QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        // Deletes the item directly, without the Remove command, as the batch does. The duplicate
        // test must notice this too: in the next drop b is still listed and refused, while a is
        // admitted again and goes to the end, giving b, a.
        delete form.lstFilesToConvert->topLevelItem(0);
        drop({QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        QCOMPARE(listedFiles(form), paths({QStringLiteral("b.flac"), QStringLiteral("a.flac")}));
    }

    void commandsFollowTheSelection()
    {
        TMainForm& form = mainForm();
        drop({QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac")});
        // Reads the four states anew at each call, so the same lambda serves before and after
        // every change of the selection.
        const auto commandsEnabled = [&form]() -> QList<bool> {
            return {form.btnRemove->isEnabled(), form.mniRemove->isEnabled(), form.mniPlay->isEnabled(),
                    form.mniOpenFolder->isEnabled()};
        };
        // With parentheses this is a list of four equal values; braces would make a list of two.
        QCOMPARE(commandsEnabled(), QList<bool>(4, false));

        // Delete with nothing selected changes nothing.
        QTest::keyClick(form.lstFilesToConvert, Qt::Key_Delete);
        QCOMPARE(listedFiles(form).size(), 3);

        QTest::mouseClick(form.lstFilesToConvert->viewport(), Qt::LeftButton, {}, rowCentre(form, 1));
        QCOMPARE(commandsEnabled(), QList<bool>(4, true));
        // The commands must be switched off again when the selection goes, not just switched on
        // when it comes.
        form.lstFilesToConvert->clearSelection();
        QCOMPARE(commandsEnabled(), QList<bool>(4, false));

        // Selected from code this time, not by a click, and the menu item must act on it just as
        // the button would. Row 1 is b.flac, which leaves a and c.
        form.lstFilesToConvert->topLevelItem(1)->setSelected(true);
        form.mniRemove->trigger();
        QCOMPARE(listedFiles(form), paths({QStringLiteral("a.flac"), QStringLiteral("c.flac")}));
    }

    void playAndOpenFolderUseTheFirstSelectedItem()
    {
        TMainForm& form = mainForm();
        // Must exist before any command runs: without it, the file URLs would go to the real
        // desktop and start a player or a file manager.
        OpenedUrls opened;
        drop({QStringLiteral("a.flac"), QStringLiteral("sub/b.flac"), QStringLiteral("c.flac")});

        QTest::keyClick(form.lstFilesToConvert, Qt::Key_Return);
        QVERIFY(opened.urls.isEmpty());

        // Selected from the bottom up: the first in list order still wins.
        form.lstFilesToConvert->topLevelItem(2)->setSelected(true);
        // Rows 1 and 2 are now both selected, with the later row chosen first. Taking the first in
        // order of selection would give c.flac instead of sub/b.flac.
        form.lstFilesToConvert->topLevelItem(1)->setSelected(true);
        const QUrl second = QUrl::fromLocalFile(path(QStringLiteral("sub/b.flac")));
        QTest::keyClick(form.lstFilesToConvert, Qt::Key_Return);
        QCOMPARE(opened.urls, QList<QUrl>{second});
        form.mniPlay->trigger();
        // The list was not cleared after the Return key, so the menu item adds a second copy of
        // the same URL.
        QCOMPARE(opened.urls, QList<QUrl>(2, second));
        opened.urls.clear();
        form.mniOpenFolder->trigger();
        // The folder belongs to the same first item, sub/b.flac, and one URL is opened although
        // two items are selected.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("sub/")))});

        opened.urls.clear();
        // A double-click: the first click selects, the second plays.
        form.lstFilesToConvert->clearSelection();
        // Sent separately so that the test can check, before the double-click, that a single click
        // plays nothing.
        QTest::mouseClick(form.lstFilesToConvert->viewport(), Qt::LeftButton, {}, rowCentre(form, 0));
        QVERIFY(opened.urls.isEmpty());
        QTest::mouseDClick(form.lstFilesToConvert->viewport(), Qt::LeftButton, {}, rowCentre(form, 0));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("a.flac")))});
    }

    // Files named relative to the current folder, as on the command line (quenby song.flac
    // sub/t.flac): each opens its own folder by its absolute path, as Play opens the file.
    void openFolderOfRelativeNames()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(FFiles->path()));
        // The current folder belongs to the whole process. The guard puts it back even when a
        // QVERIFY leaves the test early, so later tests do not run inside a folder that init()
        // deletes.
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        QVERIFY(QDir().mkpath(QStringLiteral("sub")));
        for (const QString& name : {QStringLiteral("song.flac"), QStringLiteral("sub/t.flac")}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Stored in FForm directly because mainForm() passes no names. cleanup() destroys it like
        // any other shared window.
        FForm = std::make_unique<TMainForm>(
            QStringList{QStringLiteral("song.flac"), QStringLiteral("sub/t.flac")});
        FForm->show();
        TMainForm& form = *FForm;
        QCOMPARE(form.lstFilesToConvert->topLevelItemCount(), 2);
        OpenedUrls opened;
        for (int row : {0, 1}) {
            // The command uses the first selected item, so row 0 has to be deselected before row 1
            // is tried, or its folder would be opened twice.
            form.lstFilesToConvert->clearSelection();
            form.lstFilesToConvert->topLevelItem(row)->setSelected(true);
            form.mniOpenFolder->trigger();
        }
        // song.flac has no folder part in its name, so its folder is the current one, written as
        // an absolute path with a closing slash. An empty or relative path would not equal this
        // URL.
        QCOMPARE(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(FFiles->path() + u'/'),
                                           QUrl::fromLocalFile(path(QStringLiteral("sub/")))}));
    }

    void itemsShowTheirWholeNameAsPlainText_data()
    {
        QTest::addColumn<QString>("folder"); // below the test's folder
        QTest::addColumn<QString>("name");
        QString deep;
        // Forty levels of 26 or 27 characters each make 1070 in all, a folder too long for one
        // line on ordinary screens, though it has spaces to break at.
        for (int level = 0; level < 40; ++level)
            deep += QStringLiteral("Folder with a long name %1/").arg(level);
        // The tags hold no slash, because the path would be split there. The ampersands check that
        // they are escaped too, not just the angle brackets.
        QTest::newRow("markup") << QStringLiteral("a&b <i>/")
                                << QStringLiteral("<h1>A very long title & <b>more<_b> of it.flac");
        QTest::newRow("deep folder") << deep << QStringLiteral("song.flac");
        // 240 letters and the ending make 245 characters without a single space, so breaking at
        // words alone would leave the line too wide.
        QTest::newRow("long name, no space")
            << QStringLiteral("x/") << QString(240, u'n') + QStringLiteral(".flac");
    }

    // A name is shown as written, not as the markup it seems to hold, and whole, however narrow
    // the columns; a long name or folder is broken into lines that fit the screen.
    void itemsShowTheirWholeNameAsPlainText()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        // The file is not created: the name alone is enough for it to be listed.
        drop({folder + name});
        const QTreeWidgetItem* item = mainForm().lstFilesToConvert->topLevelItem(0);
        QTextDocument shown;
        // Parsing the tool tip as rich text gives back what the user would see. A name left
        // unescaped would lose its tags here and fail the comparison below.
        shown.setHtml(item->toolTip(0));
        // A paragraph for the name and one for the folder, broken into lines only where too wide.
        QStringList paragraphs;
        const QFontMetrics metrics(QToolTip::font());
        const int screenWidth = mainForm().screen()->availableGeometry().width();
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            // Inside a paragraph the document stores a line break as this separator character, so
            // splitting at it gives the lines as they are displayed.
            const QStringList lines = block.text().split(QChar::LineSeparator);
            for (const QString& line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) < screenWidth, qPrintable(line));
            // Joined with nothing between them: the lines must add up to the original text
            // exactly, so breaking may neither drop a space nor add a hyphen.
            paragraphs.append(lines.join(QString()));
        }
        QCOMPARE(paragraphs, (QStringList{name, path(folder)}));
        // The tip is the same over both columns, so hovering over the folder also shows the name.
        QCOMPARE(item->toolTip(1), item->toolTip(0));
    }

    // Qt reports the two keys under different codes, and the keypad one comes with a modifier of
    // its own. That modifier must not count as one that keeps the key from pressing the button.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TMainForm& form = mainForm();
        // A widget takes the keyboard focus only while its window is the active one.
        QApplication::setActiveWindow(&form);
        drop({QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        form.lstFilesToConvert->topLevelItem(0)->setSelected(true);
        // The item is selected first, because Remove is disabled without a selection and a
        // disabled button cannot take the focus.
        form.btnRemove->setFocus();
        QTest::keyClick(form.btnRemove, Qt::Key(key), modifiers);
        QCOMPARE(listedFiles(form), paths({QStringLiteral("b.flac")}));

        // With a modifier the key is not a press of the button.
        form.lstFilesToConvert->topLevelItem(0)->setSelected(true);
        form.btnRemove->setFocus();
        // Ctrl is added to the row's own modifier, so the keypad row sends both. The one remaining
        // item, b.flac, has to survive.
        QTest::keyClick(form.btnRemove, Qt::Key(key), modifiers | Qt::ControlModifier);
        QCOMPARE(listedFiles(form).size(), 1);
    }

    // The desktop is made to fail by a handler that cannot be called, which Qt reports as a
    // request nothing opened.
    void saysWhatTheDesktopCouldNotOpen_data()
    {
        // The first column is the object name of an action or a button. The second is what the
        // message must mention: a path below the test's folder, or the beginning of a web address.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("named");
        QTest::newRow("Play") << QStringLiteral("mniPlay") << QStringLiteral("sub/<b>b.flac");
        QTest::newRow("Open Containing Folder") << QStringLiteral("mniOpenFolder") << QStringLiteral("sub/");
        // The host is joined in by the compiler from a build definition. The text ends at the
        // question mark, so whatever query follows it is not compared.
        QTest::newRow("More Features")
            << QStringLiteral("btnWebSite") << QStringLiteral("http://" QUENBY_WEB_HOST "/castora.html?");
    }
    void saysWhatTheDesktopCouldNotOpen()
    {
        QFETCH(QString, command);
        QFETCH(QString, named);
        TMainForm& form = mainForm();
        drop({QStringLiteral("sub/<b>b.flac")});
        form.lstFilesToConvert->topLevelItem(0)->setSelected(true);
        const bool web = named.startsWith(QLatin1StringView("http"));
        const QString scheme = web ? QStringLiteral("http") : QStringLiteral("file");
        // The handler takes the place of the real desktop for this scheme, so no browser or player
        // is started while the test runs.
        QDesktopServices::setUrlHandler(scheme, this, "noSuchSlot");
        // Runs on each way out of the test, including a failed check, so the broken handler does
        // not reach the tests that follow.
        const auto restore = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(scheme); });

        QString text;
        Qt::TextFormat format = Qt::AutoText;
        ModalAnswer answer([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box != nullptr) {
                text = box->text();
                format = box->textFormat();
            }
            // Closed whatever its type is: a dialog left open would keep the command below from
            // returning, and the test would hang. If it was no message box, the text stays empty
            // and the check below fails.
            dialog->close();
        });
        // Two rows name an action and the third a button. The action is looked for first, and a
        // name that matches none falls through to the button.
        if (QAction* action = form.findChild<QAction*>(command))
            action->trigger();
        else
            form.findChild<QPushButton*>(command)->click();

        QVERIFY(answer.shown());
        // The file is called "<b>b.flac", so finding the path whole shows that the tag is still in
        // the text. The plain format checked next is what makes the box display it literally.
        QVERIFY2(text.contains(web ? named : path(named)), qPrintable(text));
        QCOMPARE(format, Qt::PlainText);
    }

    void clickingTheEmptyListOpensAddFiles()
    {
        TMainForm& form = mainForm();
        touch(path(QStringLiteral("add/one.flac")));
        touch(path(QStringLiteral("add/two.flac")));
        QString title;
        QStringList filters;
        {
            // The inner block ends the answer's life with the click it belongs to. The timer would
            // otherwise keep polling and could answer a later dialog.
            ModalAnswer answer([&](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(files);
                title = files->windowTitle();
                filters = files->nameFilters();
                files->setDirectory(path(QStringLiteral("add")));
                // This is the name field of Qt's own dialog, found by its object name. Several
                // files are given there in quotes with a space between them.
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QStringLiteral("\"two.flac\" \"one.flac\""));
                static_cast<QDialog*>(files)->accept(); // QFileDialog::accept is protected
            });
            // Without a position the click lands in the middle of the viewport. The call returns
            // only after the dialog has been answered and closed.
            QTest::mouseClick(form.lstFilesToConvert->viewport(), Qt::LeftButton);
            QVERIFY(answer.shown());
        }
        QCOMPARE(title, QStringLiteral("Add Files"));
        QCOMPARE(filters, QStringList{QStringLiteral("FLAC Audio (*.flac)")});
        // The expected order is the one typed into the dialog, two before one, not the
        // alphabetical one.
        const QStringList chosen = paths({QStringLiteral("add/two.flac"), QStringLiteral("add/one.flac")});
        QCOMPARE(listedFiles(form), chosen);

        // With items listed, a click on the list opens nothing.
        {
            // There for the failing case: if a dialog did open, it would be closed at once instead
            // of blocking the test.
            ModalAnswer answer([](QWidget* dialog) { dialog->close(); });
            QTest::mouseClick(form.lstFilesToConvert->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
            QVERIFY(!answer.shown());
        }

        // Cancelled from a click on a hint: the list stays as it was.
        form.lstFilesToConvert->selectAll();
        // Empties the list again, so that the hints come back and one of them can be clicked.
        form.btnRemove->click();
        {
            ModalAnswer answer([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
            QTest::mouseClick(form.lblDropFilesTip, Qt::LeftButton);
            QVERIFY(answer.shown());
        }
        QVERIFY(listedFiles(form).isEmpty());
    }

    void outputFolderChoiceEnablesTheEdit()
    {
        TMainForm& form = mainForm();
        // The application's default for this kind of widget, which is not affected by colours the
        // window has set on the edit itself.
        const QPalette defaults = QApplication::palette(form.edOutputFolder);
        const auto background = [&form] { return form.edOutputFolder->palette().color(QPalette::Base); };
        QVERIFY(form.rbSameFolder->isChecked());
        QVERIFY(!form.edOutputFolder->isEnabled());
        QVERIFY(!form.btnBrowse->isEnabled());
        // While disabled, the edit takes the button colour as its background, so it looks like
        // part of the panel.
        QCOMPARE(background(), defaults.color(QPalette::Button));

        QTest::mouseClick(form.rbOtherFolder, Qt::LeftButton);
        QVERIFY(form.edOutputFolder->isEnabled());
        QVERIFY(form.btnBrowse->isEnabled());
        QCOMPARE(background(), defaults.color(QPalette::Base));

        // Typed while the edit is enabled, to show that switching back to the same folder disables
        // the field without clearing it.
        form.edOutputFolder->setText(QStringLiteral("/somewhere"));
        QTest::mouseClick(form.rbSameFolder, Qt::LeftButton);
        QVERIFY(!form.edOutputFolder->isEnabled());
        QVERIFY(!form.btnBrowse->isEnabled());
        QCOMPARE(background(), defaults.color(QPalette::Button));
        QCOMPARE(form.edOutputFolder->text(), QStringLiteral("/somewhere"));
    }

    void folderPickerStartsAtTheEditsFolder()
    {
        TMainForm& form = mainForm();
        const QString out = path(QStringLiteral("out"));
        // Creates "out" and the folder inside it in one call. Both must exist for the picker to
        // enter them.
        QDir().mkpath(out + QStringLiteral("/picked"));
        form.rbOtherFolder->click();
        form.edOutputFolder->setText(out);

        QString title;
        QString start;
        {
            ModalAnswer answer([&](QWidget* dialog) {
                auto* picker = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(picker);
                title = picker->windowTitle();
                // Read before the dialog is rejected, while it still shows the folder it was
                // opened with.
                start = picker->directory().absolutePath();
                picker->reject();
            });
            form.btnBrowse->click();
            QVERIFY(answer.shown());
        }
        QCOMPARE(title, QStringLiteral("Output folder:"));
        QCOMPARE(start, out);
        // Cancelling must leave the earlier text alone, not replace it with an empty result.
        QCOMPARE(form.edOutputFolder->text(), out);

        {
            ModalAnswer answer([&](QWidget* dialog) {
                auto* picker = qobject_cast<QFileDialog*>(dialog);
                picker->setDirectory(out + QStringLiteral("/picked"));
                // Nothing is selected in the list of the dialog, so accepting it chooses the
                // folder it is in.
                static_cast<QDialog*>(picker)->accept();
            });
            form.btnBrowse->click();
        }
        QCOMPARE(form.edOutputFolder->text(), out + QStringLiteral("/picked"));
    }

    // Read once at creation, written once at destruction.
    void settingsLiveInTheWindowForTheRun()
    {
        // The default comes from the music folder that usePrivateConfiguration() set up under the
        // root, with a closing slash added.
        const QString music = FRoot + QStringLiteral("/Music/");
        {
            TMainForm form;
            QVERIFY(form.rbSameFolder->isChecked());
            QCOMPARE(form.edOutputFolder->text(), music);
            // The first window is open but has not stored anything yet. The value appears once the
            // block ends and the window is destroyed.
            QVERIFY(!hasStoredValue(QStringLiteral("UseCount")));
        }
        QCOMPARE(storedValue(QStringLiteral("SameFolder")), QStringLiteral("1"));
        QCOMPARE(storedValue(QStringLiteral("OutputFolder")), music);
        // Counted from nothing: the first window leaves 1, and the second one below reads that and
        // leaves 2.
        QCOMPARE(loadStoredSettings(QString()).useCount, 1);

        {
            TMainForm form;
            form.rbOtherFolder->click();
            form.edOutputFolder->setText(QStringLiteral("/elsewhere"));
        }
        // Loaded after the second window is gone, so it shows what that window wrote: the changed
        // choice and folder, not those of the first run.
        const StoredSettings second = loadStoredSettings(QString());
        QVERIFY(!second.sameFolder);
        QCOMPARE(second.outputFolder, QStringLiteral("/elsewhere"));
        QCOMPARE(second.useCount, 2);
    }

    void storedOtherFolderIsCheckedAtStart()
    {
        // Stored before the window is built, because a window reads its settings just once.
        setStoredValue(QStringLiteral("SameFolder"), QStringLiteral("0"));
        setStoredValue(QStringLiteral("OutputFolder"), QString());
        TMainForm form;
        QVERIFY(form.rbOtherFolder->isChecked());
        QVERIFY(form.edOutputFolder->isEnabled());
        QVERIFY(form.btnBrowse->isEnabled());
        // A stored empty folder counts as a value of its own: the edit stays empty and does not
        // fall back to the music folder.
        QCOMPARE(form.edOutputFolder->text(), QString());
    }
};

int main(int argc, char* argv[])
{
    // Declared first and so destroyed last, after the test object and the application. The
    // configuration folder is therefore still there for whatever they write on their way out.
    QTemporaryDir root;
    usePrivateConfiguration(root.path());
    QApplication application(argc, argv);
    TestMainWindow test(root.path());
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainWindow.moc"
