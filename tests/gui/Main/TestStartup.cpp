// Start-up from a command line, in a folder without the FLAC plug-in: the window still starts,
// the settings are applied and the arguments are listed in their order.

#include "CommandLine.h"
#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TestAudio.h"
#include "audio/AudioLibrary/bass.h"
#include "platform/Paths/NativePath.h"
#include "platform/Settings/StoredSettings.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <vector>

namespace {
// The command line the program is started with, after the program's own path.
// After "--" a name may begin with a dash.
const QStringList Arguments{
    QStringLiteral("song.flac"), QStringLiteral("notes.txt"), QStringLiteral("/missing-folder/x.flac"),
    QStringLiteral("song.flac"), QStringLiteral("--"),        QStringLiteral("-dash.flac")};
} // namespace

// Both windows and the parser are tested in one process. The first window gets its arguments from
// the application that main builds, the second from its constructor.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithoutThePlugIn()
    {
        // The settings are stored before the window is built, because it shows them from its
        // start: "0" for SameFolder must come out as the other-folder button being checked.
        setStoredValue(QStringLiteral("SameFolder"), QStringLiteral("0"));
        setStoredValue(QStringLiteral("OutputFolder"), QStringLiteral("/out"));
        setStoredValue(QStringLiteral("UseCount"), 4);
        QTemporaryDir files;
        const QString flac = files.filePath(QStringLiteral("tone.flac"));
        TestFlacOptions shortTone;
        shortTone.seconds = 0.1;
        // The source is a real FLAC file, so the failed conversion further down can't be blamed on
        // its content.
        QVERIFY(writeTestFlac(flac, shortTone));
        {
            // The inner scope destroys the window before the use count is read back below.
            TMainForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));

            QVERIFY(form.rbOtherFolder->isChecked());
            QVERIFY(form.btnBrowse->isEnabled());
            QCOMPARE(form.edOutputFolder->text(), QStringLiteral("/out"));

            QTreeWidget* list = form.lstFilesToConvert;
            // Six arguments give three rows: notes.txt is left out, the second song.flac is a
            // duplicate, and "--" only ends the options.
            QCOMPARE(list->topLevelItemCount(), 3);
            QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("song.flac"));
            // A bare name has an empty folder column, while the missing file is listed all the
            // same, with its folder ending in a slash.
            QCOMPARE(list->topLevelItem(0)->text(1), QString());
            QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("x.flac"));
            QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("/missing-folder/"));
            QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("-dash.flac"));
            QVERIFY(form.btnConvert->isEnabled());

            // The library is open but has no FLAC decoder, so a conversion fails on its source.
            const QString mp3 = files.filePath(QStringLiteral("tone.mp3"));
            const CancelRequest noCancel;
            const ConversionResult result = convertFile({.source = flac, .destination = mp3}, {}, noCancel);
            QCOMPARE(result.error.kind, ConversionError::Kind::SourceUnreadable);
            // A failed conversion must not leave an output file behind.
            QVERIFY(!QFile::exists(mp3));
        }
        // The stored count was 4 and the program was started once, which makes 5.
        QCOMPARE(loadStoredSettings(QString()).useCount, 5);
    }

    void readsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The request is carried as an int, so the column and the comparison use a type that needs
        // no registration.
        QTest::addColumn<int>("request");
        QTest::addColumn<QStringList>("paths");
        using Request = CommandLine::Request;
        const auto s = [](const char* text) { return QString::fromUtf8(text); };
        QTest::newRow("files") << QStringList{s("a.flac"), s("Album")} << int(Request::Window)
                               << QStringList{s("a.flac"), s("Album")};
        // A name given before the option stays in the paths.
        QTest::newRow("help") << QStringList{s("a.flac"), s("--help")} << int(Request::Help)
                              << QStringList{s("a.flac")};
        QTest::newRow("short help") << QStringList{s("-h")} << int(Request::Help) << QStringList{};
        QTest::newRow("version") << QStringList{s("--version")} << int(Request::Version) << QStringList{};
        // The later --help neither replaces the request nor turns into a path.
        QTest::newRow("the first request wins")
            << QStringList{s("--version"), s("--help")} << int(Request::Version) << QStringList{};
        // Only the first "--" is taken as the separator; the second one is a name like the others.
        QTest::newRow("names after --")
            << QStringList{s("--"), s("--help"), s("-x.flac"), s("--")} << int(Request::Window)
            << QStringList{s("--help"), s("-x.flac"), s("--")};
        // Options match as whole words, so "--helpful" is not "--help".
        QTest::newRow("other dashes are names")
            << QStringList{s("-"), s("-v"), s("--helpful")} << int(Request::Window)
            << QStringList{s("-"), s("-v"), s("--helpful")};
    }
    void readsTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QStringList, paths);
        const CommandLine parsed = parseCommandLine(arguments);
        QCOMPARE(int(parsed.request), request);
        QCOMPARE(parsed.paths, paths);
        QVERIFY(commandLineHelp(QStringLiteral("quenby")).startsWith(QLatin1StringView("Usage: quenby ")));
    }

    // The program hands the window its arguments as the system's bytes: a name that is not UTF-8
    // is listed as it is.
    void listsArgumentsByTheirBytes()
    {
        // The escape ends at the dot, which is no hex digit. In UTF-8 the byte E9 would need two
        // continuation bytes, so the name can't be decoded as such.
        const QByteArray name = "/music/caf\xe9.flac";
        TMainForm form(QStringList{decodeFileName(name)});
        QCOMPARE(form.lstFilesToConvert->topLevelItemCount(), 1);
        // Going back to bytes shows that nothing was lost; a replacement character in the listed
        // name would make this differ.
        QCOMPARE(encodeFileName(GetItemFullPath(form.lstFilesToConvert->topLevelItem(0))), name);
    }
};

int main(int argc, char* argv[])
{
    QTemporaryDir root;
    usePrivateConfiguration(root.path());

    // QApplication keeps using the argument array for its whole life, so the vectors that own the
    // bytes and pointers are declared before it and destroyed after it.
    std::vector<QByteArray> storage{QByteArray(argv[0])};
    for (const QString& argument : Arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> commandLine;
    for (QByteArray& argument : storage)
        commandLine.push_back(argument.data());
    // The array ends with a null pointer, as argv does. It is not counted: count is 7, the program
    // path and six arguments.
    commandLine.push_back(nullptr);
    int count = static_cast<int>(storage.size());
    QApplication application(count, commandLine.data());

    TestStartup test;
    // Qt Test gets the real command line, so its own options still work and the file names above
    // are not taken for test names.
    return QTest::qExec(&test, argc, argv);
}

#include "TestStartup.moc"
