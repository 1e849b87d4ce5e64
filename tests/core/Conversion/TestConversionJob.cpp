/*
 * Runs ConvertFile on generated FLAC files and checks its result, the kind of error, the progress
 * reports and what is left on disk. Some tests use the real encoder and decode the MP3 again;
 * others put a shell script in its place to make it fail in a chosen way. Three things are shared
 * by the whole process: the callbacks record, the PATH variable and the BASS library with its
 * plug-in. init() resets the first two before each test, while a test that unloads the plug-in
 * must load it again itself.
 */
#include "ConversionJob.h"
#include "StandInEncoder.h"
#include "TestAudio.h"
#include "bass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

// What the progress callback saw, and what it is told to do.
struct CallbackLog
{
    // One entry per call, at the same index in positions and sizes.
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> sizes;
    int cancelAtCall = 0; // 1-based; 0 never
    bool throwAtFirst = false;
} callbacks;

// A free function has no state of its own, so its orders and its record lie in the global
// callbacks. The position is stored first, which makes the size of the list the 1-based number of
// the current call; a cancelAtCall of 0 therefore never matches. A call that throws is recorded
// too.
void recordProgress(std::int64_t Position, std::int64_t Size, bool& Cancel)
{
    callbacks.positions.push_back(Position);
    callbacks.sizes.push_back(Size);
    if (callbacks.throwAtFirst)
        throw std::runtime_error("callback failed");
    if (callbacks.cancelAtCall == static_cast<int>(callbacks.positions.size()))
        Cancel = true;
}

} // namespace

class TestConversionJob : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // PATH as it was before any test changed it.
    QByteArray FPath;

    QString path(const QString& name) const { return FDir.filePath(name); }

    // Gives an empty string when the file could not be written.
    QString makeFlac(const QString& name, const TestFlacOptions& options = {})
    {
        const QString file = path(name);
        if (!writeTestFlac(file, options))
            return {};
        return file;
    }

    // A failing QVERIFY2 leaves just this helper: the test is marked as failed, but its caller
    // goes on.
    void loadPlugin()
    {
        const QByteArray plugin = qgetenv("QUENBY_FLAC_PLUGIN");
        QVERIFY2(BASS_PluginLoad(plugin.constData(), 0) != 0, plugin.constData());
    }

    void useStandInEncoder(const QByteArray& script)
    {
        QVERIFY(installStandInEncoder(path(QStringLiteral("standin")), script, FPath));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FPath = qgetenv("PATH");
        // Device 0 is BASS's "no sound" device, so the tests decode without sound hardware.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        loadPlugin();
    }
    void cleanupTestCase() { BASS_Free(); }
    // Qt calls this before every test function and every data row, so a cancel or throw order,
    // recorded positions or a changed PATH cannot reach the next one, even after a failure.
    void init()
    {
        callbacks = {};
        qputenv("PATH", FPath);
    }

    void convertsWholeSourceWithProgress_data()
    {
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("storeTotal");
        QTest::newRow("stereo") << 2u << 2.0 << true;
        QTest::newRow("mono") << 1u << 1.5 << true;
        // Without a stored total the length is not known beforehand, and the callback must get 0
        // as the size.
        QTest::newRow("length not stored") << 2u << 1.0 << false;
        // At 44100 Hz, 0.05 s is 2205 samples, or 8820 bytes in stereo, less than the 20000 bytes
        // of a full block.
        QTest::newRow("shorter than one block") << 2u << 0.05 << true;
    }
    void convertsWholeSourceWithProgress()
    {
        QFETCH(unsigned, channels);
        QFETCH(double, seconds);
        QFETCH(bool, storeTotal);
        const QString source =
            makeFlac(QStringLiteral("whole.flac"),
                     {.channels = channels, .seconds = seconds, .storeTotalSamples = storeTotal});
        QVERIFY(!source.isEmpty());
        const QString destination = path(QStringLiteral("whole.mp3"));
        // The rows share one file name; an MP3 left by an earlier row could otherwise pass for
        // this row's output.
        QFile::remove(destination);

        ConversionError error;
        QVERIFY(ConvertFile(source, destination, &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::None);

        const DecodedMp3 mp3 = decodeMp3(destination);
        QVERIFY(mp3.ok);
        QCOMPARE(mp3.channels, int(channels));
        // An MP3 frame holds 1152 samples, about 26 ms at 44100 Hz, so the limit of 30 ms allows
        // for one frame of padding but not for two.
        QVERIFY2(qAbs(mp3.seconds - seconds) <= 0.030, qPrintable(QString::number(mp3.seconds)));

        // One report per block, positions rising to the decoded length.
        const std::int64_t decodedBytes = std::llround(seconds * 44100) * channels * 2;
        // Positions count bytes of decoded 16-bit audio: 2 s of stereo are 88200 * 2 * 2 = 352800
        // bytes, which the last report must reach exactly.
        QVERIFY(!callbacks.positions.empty());
        QCOMPARE(callbacks.positions.back(), decodedBytes);
        for (std::size_t i = 1; i < callbacks.positions.size(); ++i)
            QVERIFY(callbacks.positions[i] > callbacks.positions[i - 1]);
        for (const std::int64_t size : callbacks.sizes)
            QCOMPARE(size, storeTotal ? decodedBytes : 0);
    }

    // Neither a callback nor an error record is passed, so ConvertFile must manage without both.
    void convertsWithoutCallback()
    {
        const QString source = makeFlac(QStringLiteral("nocallback.flac"), {.seconds = 0.5});
        QVERIFY(ConvertFile(source, path(QStringLiteral("nocallback.mp3")), nullptr));
        QVERIFY(decodeMp3(path(QStringLiteral("nocallback.mp3"))).ok);
    }

    void sourcesThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "missing.flac" << QByteArray();
        QTest::newRow("not FLAC") << "text.flac" << QByteArray("this is not audio\n");
        QTest::newRow("empty") << "empty.flac" << QByteArray("");
        QTest::newRow("folder") << "folder.flac" << QByteArray();
    }
    void sourcesThatCannotBeOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString source = path(name);
        // The "folder" row gets a directory under the source's name. Null content means that no
        // file is made, while content that is empty but not null still creates one.
        if (name.startsWith(QLatin1String("folder")))
            QDir().mkpath(source);
        else if (!content.isNull()) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QString destination = path(QStringLiteral("unopened.mp3"));
        ConversionError error;
        QVERIFY(!ConvertFile(source, destination, &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::SourceUnreadable);
        // The source is turned down before any progress is reported or any output is created.
        QVERIFY(callbacks.positions.empty());
        QVERIFY(!QFileInfo::exists(destination));
    }

    void missingPluginFailsEveryFlacFile()
    {
        const QString source = makeFlac(QStringLiteral("noplugin.flac"), {.seconds = 0.2});
        // Passing 0 unloads every plug-in, which leaves BASS without a FLAC decoder.
        QVERIFY(BASS_PluginFree(0));
        ConversionError error;
        const bool converted = ConvertFile(source, path(QStringLiteral("noplugin.mp3")), nullptr, &error);
        // The plug-in is loaded again before the checks, because a failing QVERIFY returns at once
        // and would leave the later tests without it.
        loadPlugin();
        QVERIFY(!converted);
        QCOMPARE(error.kind, ConversionError::Kind::SourceUnreadable);
    }

    void cancelInFirstCallbackRemovesOutput()
    {
        const QString source = makeFlac(QStringLiteral("cancel.flac"), {.seconds = 3.0});
        const QString destination = path(QStringLiteral("cancel.mp3"));
        callbacks.cancelAtCall = 1;
        ConversionError error;
        QVERIFY(!ConvertFile(source, destination, &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::Cancelled);
        // A single report of 20000 bytes, one block, shows that the cancel takes effect before a
        // second block, though 3 s of audio hold many more.
        QCOMPARE(callbacks.positions.size(), std::size_t(1));
        QCOMPARE(callbacks.positions.front(), std::int64_t(20000));
        QVERIFY(!QFileInfo::exists(destination));
    }

    // The cancel arrives with the report of the last block, when nothing is left to stop, so the
    // conversion counts as done and its output is kept.
    void cancelAfterFinalBlockStillConverts()
    {
        // 0.1 s of stereo audio is 17640 bytes: one block carries it all.
        const QString source = makeFlac(QStringLiteral("oneblock.flac"), {.seconds = 0.1});
        callbacks.cancelAtCall = 1;
        QVERIFY(ConvertFile(source, path(QStringLiteral("oneblock.mp3")), &recordProgress));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("oneblock.mp3"))));
    }

    // The exception must reach the caller unchanged, and the partial output must be gone by then.
    void exceptionFromCallbackReleasesEverything()
    {
        const QString source = makeFlac(QStringLiteral("throw.flac"), {.seconds = 2.0});
        const QString destination = path(QStringLiteral("throw.mp3"));
        callbacks.throwAtFirst = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ConvertFile(source, destination, &recordProgress));
        QVERIFY(!QFileInfo::exists(destination));
        // The stream and the encoder were released: the next conversion works.
        callbacks = {};
        // This works only with the callbacks record cleared; otherwise the callback would throw
        // again at its first call.
        QVERIFY(ConvertFile(source, destination, &recordProgress));
    }

    void encoderMissing()
    {
        const QString source = makeFlac(QStringLiteral("noencoder.flac"), {.seconds = 0.2});
        // PATH is set to an empty folder, so the encoder cannot be found there; init() restores it
        // for the next test.
        const QString empty = path(QStringLiteral("empty-path"));
        QDir().mkpath(empty);
        qputenv("PATH", QFile::encodeName(empty));
        ConversionError error;
        QVERIFY(!ConvertFile(source, path(QStringLiteral("noencoder.mp3")), &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::EncoderMissing);
        QVERIFY(callbacks.positions.empty());
    }

    void encoderFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        // The last argument is the destination; each stand-in creates it, as an encoder would.
        QTest::newRow("exits at once")
            << QByteArray("for a; do out=$a; done; : > \"$out\"; echo 'Could not find \"x\".' >&2; exit 1\n")
            << "Could not find \"x\".";
        // The input is taken in full, so the failure shows in the exit status, not in a failed
        // write.
        QTest::newRow("fails after reading everything")
            << QByteArray("for a; do out=$a; done; cat > \"$out\"; echo 'disk trouble' >&2; exit 3\n")
            << "disk trouble";
        QTest::newRow("crashes midway")
            << QByteArray("for a; do out=$a; done; head -c 100000 > \"$out\"; kill -SEGV $$\n") << "";
        // The exit status is 0, so the failure has to be noticed from the closed input. The sleep
        // keeps the process alive meanwhile, which separates this case from an encoder that has
        // ended.
        QTest::newRow("closes its input early")
            << QByteArray("for a; do out=$a; done; head -c 1000 > \"$out\"; exec 0<&-; sleep 1; exit 0\n")
            << "";
    }
    void encoderFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        useStandInEncoder(script);
        // Four seconds of stereo are 705600 bytes, well above the 100000 the crashing script reads
        // and above what a pipe buffers, so audio is still waiting when a script stops reading
        // early.
        const QString source = makeFlac(QStringLiteral("standin.flac"), {.seconds = 4.0});
        const QString destination = path(QStringLiteral("standin.mp3"));
        ConversionError error;
        QVERIFY(!ConvertFile(source, destination, &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::EncoderFailed);
        // Scripts that print nothing have no text to compare, but describe() must still have
        // something to say.
        if (!message.isEmpty())
            QCOMPARE(error.encoderMessage, message);
        QVERIFY(!error.describe().isEmpty());
        QVERIFY(!QFileInfo::exists(destination));
    }

    void destinationFolderMissing()
    {
        const QString source = makeFlac(QStringLiteral("nofolder.flac"), {.seconds = 1.0});
        ConversionError error;
        // ConvertFile does not create the folder, so the error is the encoder's, which cannot open
        // its output.
        QVERIFY(!ConvertFile(source, path(QStringLiteral("no/such/folder/x.mp3")), &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::EncoderFailed);
    }

    void fullDiskFailsAndLeavesExistingFilesAlone()
    {
        const QString source = makeFlac(QStringLiteral("full.flac"), {.seconds = 2.0});
        ConversionError error;
        // Every write to /dev/full fails as on a full disk. The path existed before the
        // conversion, so the clean-up after the failure must not remove it.
        QVERIFY(!ConvertFile(source, QStringLiteral("/dev/full"), &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::EncoderFailed);
        QVERIFY(QFileInfo::exists(QStringLiteral("/dev/full")));
    }

    // Both kinds of damage leave the start of the file whole, so the source opens and the fault
    // comes up during decoding. The error must therefore be SourceDamaged, not SourceUnreadable.
    void damagedSources_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("bytes changed in the audio") << "flip";
        QTest::newRow("cut short") << "truncate";
    }
    void damagedSources()
    {
        QFETCH(QString, damage);
        const QString source = makeFlac(QStringLiteral("damaged.flac"), {.seconds = 3.0});
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        if (damage == QLatin1String("flip")) {
            file.seek(size / 2);
            file.write(QByteArray(64, '\x5a'));
        } else {
            QVERIFY(file.resize(size * 2 / 3));
        }
        // Closing writes out what QFile still buffers; without it the conversion could read the
        // undamaged bytes.
        file.close();
        const QString destination = path(QStringLiteral("damaged.mp3"));
        ConversionError error;
        QVERIFY(!ConvertFile(source, destination, &recordProgress, &error));
        QCOMPARE(error.kind, ConversionError::Kind::SourceDamaged);
        QVERIFY(!QFileInfo::exists(destination));
    }

    void awkwardFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "a song with  blanks";
        QTest::newRow("double quotes") << "say \"hi\" there";
        QTest::newRow("backslashes") << "back\\slash\\\\ end\\";
        QTest::newRow("leading dash") << "-V 9 --tt x";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Dvořák – Symphonie №9 夜");
    }
    void awkwardFileNames()
    {
        QFETCH(QString, name);
        const QString source = makeFlac(name + QStringLiteral(".flac"), {.seconds = 0.3});
        QVERIFY(!source.isEmpty());
        // A relative destination that starts with a dash must not be read as an option.
        const QString previous = QDir::currentPath();
        // An absolute path would begin with a slash and hide the leading dash, so the destination
        // is given relative to the temporary folder. The source stays absolute.
        QVERIFY(QDir::setCurrent(FDir.path()));
        const QString destination = name + QStringLiteral(".mp3");
        ConversionError error;
        const bool converted = ConvertFile(source, destination, nullptr, &error);
        // The old folder is restored before the check, since a failing check returns at once and
        // would leave the whole process in the temporary folder.
        QDir::setCurrent(previous);
        QVERIFY2(converted, qPrintable(error.describe()));
        const DecodedMp3 mp3 = decodeMp3(path(destination));
        QVERIFY(mp3.ok);
        QVERIFY(qAbs(mp3.seconds - 0.3) <= 0.030);
    }
};

QTEST_GUILESS_MAIN(TestConversionJob)
#include "TestConversionJob.moc"
