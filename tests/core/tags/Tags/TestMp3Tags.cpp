// The MP3's tags: a FLAC file's comments and pictures written with TagLib into an MP3 that the real
// encoder made, read back with mutagen; hostile values, damaged blocks, both ID3v2 versions and
// ID3v1, and the completeness check with the tags in place.

#include "FileContents.h"
#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "TestFolder.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "tags/Tags/Mp3Tags.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray pngLike(int size)
{
    QByteArray data("\x89PNG\r\n\x1A\n");
    for (int i = 0; data.size() < size; ++i)
        data.append(static_cast<char>(i * 7));
    return data;
}

const QByteArray Jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');

QString pictureValue(const char* mime, const char* description, const QByteArray& data)
{
    return QString::fromLatin1(mime) + u':' + QString::fromUtf8(description) + u':' +
           QString::fromLatin1(data.toHex());
}

// The 128 bytes of an ID3v1 tag at the end of the file, empty without one.
QByteArray id3v1Of(const QString& mp3)
{
    const QByteArray bytes = readFile(mp3);
    return bytes.size() >= 128 && bytes.right(128).startsWith("TAG") ? bytes.right(128) : QByteArray();
}

QByteArray id3v1Field(const QByteArray& tag, int at, int size)
{
    const QByteArray field = tag.mid(at, size);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// The length of the FLAC metadata block whose header starts at at.
qsizetype blockLength(const QByteArray& flac, qsizetype at)
{
    return static_cast<unsigned char>(flac[at + 1]) << 16 | static_cast<unsigned char>(flac[at + 2]) << 8 |
           static_cast<unsigned char>(flac[at + 3]);
}

// A FLAC file with comments libFLAC refuses to write: each "~" in them becomes the byte of the
// same place in raw.
QString patchedFlac(const QString& path, const QByteArray& written, const QByteArray& raw)
{
    QByteArray bytes = readFile(path);
    const qsizetype at = bytes.indexOf(written);
    if (at < 0 || written.size() != raw.size())
        return {};
    bytes.replace(at, raw.size(), raw);
    return writeFile(path, bytes) ? path : QString();
}

Mp3TagOptions asking(bool sourceTags, bool pictures, bool id3v23 = false, bool id3v1 = false)
{
    Mp3TagOptions options;
    options.sourceTags = sourceTags;
    options.pictures = pictures;
    options.id3v23 = id3v23;
    options.id3v1 = id3v1;
    return options;
}

} // namespace

class TestMp3Tags : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir;   // also the TMPDIR of the programs the test starts
    QString FPlainMp3; // one second of audio from the real encoder, without tags
    int FCount = 0;

    QString newPath(const QString& suffix)
    {
        return FDir.filePath(QStringLiteral("t%1%2").arg(++FCount).arg(suffix));
    }

    QString flac(const std::vector<QByteArray>& comments, const std::vector<TestPicture>& pictures = {},
                 bool ogg = false)
    {
        const QString path = newPath(ogg ? QStringLiteral(".oga") : QStringLiteral(".flac"));
        return writeTaggedFlac(path, ogg, comments, pictures) ? path : QString();
    }

    struct Written
    {
        bool ok = false;
        QString mp3;
        QStringList warnings;
        QString reason;
    };

    // A fresh copy of the plain MP3, tagged from source as options say through a descriptor.
    Written write(const QString& source, const Mp3TagOptions& options, const QString& existing = {})
    {
        Written written;
        written.mp3 = existing.isEmpty() ? newPath(QStringLiteral(".mp3")) : existing;
        if (existing.isEmpty() && !QFile::copy(FPlainMp3, written.mp3))
            return written;
        const int fd = ::open(QFile::encodeName(written.mp3).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return written;
        const Result<> tagged = writeMp3Tags(fd, Path(source), options, written.warnings);
        written.ok = bool(tagged);
        written.reason = tagged.reason();
        ::close(fd);
        return written;
    }

    static bool whole(const QString& mp3)
    {
        QFile file(mp3);
        return file.open(QIODevice::ReadOnly) && isWholeLameStream(file);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY(QDir(FDir.path()).mkdir(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(FDir.filePath(QStringLiteral("tmp"))));
        const QString raw = FDir.filePath(QStringLiteral("tone.raw"));
        QByteArray samples;
        for (int i = 0; i < 44100 * 2; ++i)
            samples.append(static_cast<char>(i % 50)).append('\x10');
        QVERIFY(writeFile(raw, samples));
        FPlainMp3 = FDir.filePath(QStringLiteral("plain.mp3"));
        QProcess lame;
        lame.start(QStringLiteral("lame"),
                   {QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("44.1"),
                    QStringLiteral("--silent"), QStringLiteral("-V"), QStringLiteral("5"), raw, FPlainMp3});
        QVERIFY(lame.waitForFinished(60000) && lame.exitCode() == 0);
        QVERIFY(whole(FPlainMp3));
    }

    // Each value that cannot go through whole is dealt with alone: the rest of the tags arrive.
    void hostileValues()
    {
        std::vector<QByteArray> comments = {"TITLE=still here", "ARTIST=before~after", "ARTIST=Second",
                                            "ALBUM=bad ~~ bytes ~",
                                            "COMMENT=" + QByteArray(1024 * 1024, 'c')};
        for (int i = 0; i < 2000; ++i)
            comments.push_back("KEY" + QByteArray::number(i) + "=value " + QByteArray::number(i));
        QString source = flac(comments);
        source = patchedFlac(source, "before~after", QByteArray("before\0after", 12));
        source = patchedFlac(source, "bad ~~ bytes ~", "bad \xFF\xFE bytes \xC3");
        QVERIFY(!source.isEmpty());
        const Written written = write(source, asking(true, false));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), QStringLiteral("still here"));
        // Only the value with the null character goes, and a warning names its key.
        QCOMPARE(id3.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Second"));
        QCOMPARE(written.warnings.size(), 1);
        QVERIFY2(written.warnings.first().contains(QStringLiteral("ARTIST")),
                 qPrintable(written.warnings.first()));
        QCOMPARE(id3.value(QStringLiteral("TALB")).toString(),
                 QStringLiteral("bad \uFFFD\uFFFD bytes \uFFFD"));
        QCOMPARE(id3.value(QStringLiteral("COMM::XXX")).toString().size(), 1024 * 1024);
        QCOMPARE(id3.value(QStringLiteral("TXXX:KEY1999")).toString(), QStringLiteral("value 1999"));
        QCOMPARE(id3.size(), 2000 + 5); // the keys, title, artist, album, comment and the version
        QVERIFY(whole(written.mp3));
    }

    // Every picture with its own type and MIME type; what is no image is left out with a warning.
    void pictures()
    {
        const QByteArray front = pngLike(70000);
        const QString source =
            flac({"TITLE=x"}, {{4, "image/jpeg", "Back", Jpeg},
                               {3, "image/png", "", front},
                               {5, "image/png", "", QByteArray("plain text, not a picture")},
                               {6, "-->", "", QByteArray("http://example.invalid/cover.jpg")},
                               {0, "", "", pngLike(300)},            // no MIME type: told by its bytes
                               {7, "image/png", "", pngLike(400)}}); // same description as the front
        const Written written = write(source, asking(false, true));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("APIC:3")).toString(), pictureValue("image/png", "", front));
        QCOMPARE(id3.value(QStringLiteral("APIC:4")).toString(), pictureValue("image/jpeg", "Back", Jpeg));
        QCOMPARE(id3.value(QStringLiteral("APIC:0")).toString(),
                 pictureValue("image/png", " (2)", pngLike(300)));
        QCOMPARE(id3.value(QStringLiteral("APIC:7")).toString(),
                 pictureValue("image/png", " (3)", pngLike(400)));
        QVERIFY(!id3.contains(QStringLiteral("APIC:5")) && !id3.contains(QStringLiteral("APIC:6")));
        QVERIFY(!id3.contains(QStringLiteral("TIT2"))); // pictures only
        QCOMPARE(written.warnings.size(), 2);
        QVERIFY(written.warnings.at(0).contains(QStringLiteral("not an image")));
        QVERIFY(written.warnings.at(1).contains(QStringLiteral("link")));
        QVERIFY(whole(written.mp3));
    }

    // Pictures that share a description are numbered in file order, past the numbered names that
    // are taken already, and a description is never read as a pattern. Thousands of them, as a
    // hostile file holds, take about as long as thousands of different ones.
    void picturesSharingADescription()
    {
        std::vector<TestPicture> pictures = {{3, "image/png", "", pngLike(100)},
                                             {4, "image/png", " (2)", pngLike(101)},
                                             {5, "image/png", "50%2", pngLike(102)},
                                             {6, "image/png", "50%2", pngLike(103)}};
        const int shared = 5000;
        for (int i = 0; i < shared; ++i)
            pictures.push_back({0, "image/png", "", pngLike(104)});
        const Written written = write(flac({}, pictures), asking(false, true));
        QVERIFY2(written.ok, qPrintable(written.reason));

        // The descriptions in the tag's order, as an independent reader finds them.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys\nfrom mutagen.id3 import ID3\n"
                                     "for f in ID3(sys.argv[1]).getall('APIC'): print(f.desc)"),
                      written.mp3});
        QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
        const QStringList descriptions = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
        QStringList expected = {QString(), QStringLiteral(" (2)"), QStringLiteral("50%2"),
                                QStringLiteral("50%2 (2)")};
        for (int number = 3; number < shared + 3; ++number)
            expected.append(QStringLiteral(" (%1)").arg(number));
        expected.append(QString()); // after the last line's end
        QCOMPARE(descriptions.size(), expected.size());
        QCOMPARE(QSet<QString>(descriptions.begin(), descriptions.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        QVERIFY(whole(written.mp3));
    }

    // A picture block that the reference decoder skips is left out with a warning; the picture and
    // the tags before it still arrive.
    void damagedPictureBlock()
    {
        const QByteArray back = pngLike(500);
        const QString source =
            flac({"TITLE=x"}, {{4, "image/png", "", back}, {3, "image/png", "", pngLike(600)}});
        QByteArray bytes = readFile(source);
        // The second PICTURE block (type 6) after "fLaC": its MIME type's length now runs past it.
        qsizetype at = 4;
        int pictures = 0;
        while (at < bytes.size() && !((bytes[at] & 0x7F) == 6 && ++pictures == 2))
            at += 4 + blockLength(bytes, at);
        QVERIFY(at < bytes.size());
        bytes[at + 4 + 4] = '\x7F';
        QVERIFY(writeFile(source, bytes));
        QProcess test;
        test.start(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), source});
        QVERIFY(test.waitForFinished(60000));
        QCOMPARE(test.exitCode(), 0);

        const Written written = write(source, asking(true, true));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), QStringLiteral("x"));
        QCOMPARE(id3.value(QStringLiteral("APIC:4")).toString(), pictureValue("image/png", "", back));
        QVERIFY(!id3.contains(QStringLiteral("APIC:3")));
        QCOMPARE(written.warnings.size(), 1);
        QVERIFY(written.warnings.first().contains(QStringLiteral("damaged")));
    }

    // What each version and ID3v1 hold, with the completeness check still passing.
    void versions_data()
    {
        QTest::addColumn<bool>("id3v23");
        QTest::addColumn<bool>("id3v1");
        QTest::newRow("2.4") << false << false;
        QTest::newRow("2.4 and ID3v1") << false << true;
        QTest::newRow("2.3 and ID3v1") << true << true;
    }
    void versions()
    {
        QFETCH(bool, id3v23);
        QFETCH(bool, id3v1);
        const QString source =
            flac({"TITLE=Grüße", "ARTIST=Один", "ARTIST=Two", "ALBUM=Dvořák – Œuvres complètes, 1…",
                  "COMMENT=A comment twenty-six bytes …", "DATE=2019-05-03", "TRACKNUMBER=3", "TRACKTOTAL=12",
                  "GENRE=Jazz", "MOOD=calm", "LENGTH=99999"});
        const Written written = write(source, asking(true, false, id3v23, id3v1));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("version")).toString(),
                 id3v23 ? QStringLiteral("2.3") : QStringLiteral("2.4"));
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Grüße"));
        QCOMPARE(id3.value(QStringLiteral("TRCK")).toString(), QStringLiteral("3/12"));
        QVERIFY(!id3.contains(QStringLiteral("TLEN")));
        if (id3v23) {
            QCOMPARE(id3.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Один/Two"));
            QCOMPARE(id3.value(QStringLiteral("TYER")).toString(), QStringLiteral("2019"));
            QCOMPARE(id3.value(QStringLiteral("TDAT")).toString(), QStringLiteral("0305"));
            QCOMPARE(id3.value(QStringLiteral("TXXX:MOOD")).toString(), QStringLiteral("calm"));
            QVERIFY(!id3.contains(QStringLiteral("TXXX:DATE"))); // TYER and TDAT hold it whole
        } else {
            QCOMPARE(id3.value(QStringLiteral("TPE1")).toString(),
                     QStringLiteral("Один") + QChar(0) + QStringLiteral("Two"));
            QCOMPARE(id3.value(QStringLiteral("TDRC")).toString(), QStringLiteral("2019-05-03"));
            QCOMPARE(id3.value(QStringLiteral("TMOO")).toString(), QStringLiteral("calm"));
        }
        const QByteArray v1 = id3v1Of(written.mp3);
        QCOMPARE(!v1.isEmpty(), id3v1);
        if (id3v1) {
            // Each field's nearest Latin-1 spelling, cut to its size (Latin1Text.h): the comment
            // has 28 bytes, as the track number takes its last two.
            QCOMPARE(id3v1Field(v1, 3, 30), QStringLiteral("Grüße").toLatin1());
            QCOMPARE(id3v1Field(v1, 33, 30), QByteArray("????"
                                                        "/Two"));
            QCOMPARE(id3v1Field(v1, 63, 30), QStringLiteral("Dvorák - OEuvres complètes, 1").toLatin1());
            QCOMPARE(id3v1Field(v1, 93, 4), QByteArray("2019"));
            QCOMPARE(id3v1Field(v1, 97, 28), QByteArray("A comment twenty-six bytes"));
            QCOMPARE(static_cast<int>(v1[126]), 3); // track
            QCOMPARE(static_cast<int>(v1[127]), 8); // Jazz
        }
        QVERIFY(whole(written.mp3));
    }

    // A value its frame cannot hold is kept as text in a TXXX frame named as its key, with a
    // warning naming it, in either version; what the frames can hold stays where readers look.
    void valuesKeptAsText_data()
    {
        QTest::addColumn<bool>("id3v23");
        QTest::newRow("2.3") << true;
        QTest::newRow("2.4") << false;
    }
    void valuesKeptAsText()
    {
        QFETCH(bool, id3v23);
        const QString source = flac({"DATE=not a date", "DATE=2019-02-30", "ORIGINALDATE=1970-01-02T25:00",
                                     "GENRE=(255)", "GENRE=(17)", "GENRE=Jazz", "GENRE=300", "GENRE=12"});
        const Written written = write(source, asking(true, false, id3v23));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        const QString sep = id3v23 ? QStringLiteral("/") : QString(QChar(0));
        QCOMPARE(id3.value(QStringLiteral("TXXX:DATE")).toString(),
                 QStringLiteral("not a date") + sep + QStringLiteral("2019-02-30"));
        QCOMPARE(id3.value(QStringLiteral("TXXX:ORIGINALDATE")).toString(),
                 QStringLiteral("1970-01-02T25:00"));
        QCOMPARE(id3.value(QStringLiteral("TXXX:GENRE")).toString(),
                 QStringLiteral("(255)") + sep + QStringLiteral("300"));
        // Known numbers as their names, which every reader shows alike.
        QCOMPARE(id3.value(QStringLiteral("TCON")).toString(),
                 QStringLiteral("Rock") + sep + QStringLiteral("Jazz") + sep + QStringLiteral("Other"));
        for (const char* frame : {"TDRC", "TYER", "TDAT", "TDOR", "TORY"})
            QVERIFY2(!id3.contains(QLatin1String(frame)), frame); // no empty date frame
        QCOMPARE(written.warnings.size(), 5);
        for (const char* value :
             {"\"not a date\"", "\"2019-02-30\"", "\"1970-01-02T25:00\"", "\"(255)\"", "\"300\""})
            QVERIFY2(written.warnings.filter(QLatin1String(value)).size() == 1,
                     qPrintable(written.warnings.join(u'\n')));
    }

    // ID3v2.3's TYER, TDAT and TIME hold a year, a day with its month, hours with minutes: a date
    // they cannot hold whole is kept whole in TXXX as well, without a warning (nothing is lost).
    void dateWholeInVersion3_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("tyer");
        QTest::addColumn<QString>("whole"); // the TXXX frame DATE; empty: none
        QTest::newRow("year") << "2019"
                              << "2019"
                              << "";
        QTest::newRow("month") << "2019-05"
                               << "2019"
                               << "2019-05";
        QTest::newRow("minutes") << "2019-05-03T10:20"
                                 << "2019"
                                 << "";
        QTest::newRow("seconds") << "2019-05-03T10:20:30"
                                 << "2019"
                                 << "2019-05-03T10:20:30";
    }
    void dateWholeInVersion3()
    {
        QFETCH(QString, date);
        QFETCH(QString, tyer);
        QFETCH(QString, whole);
        const Written written = write(flac({"DATE=" + date.toUtf8()}), asking(true, false, true));
        QVERIFY2(written.ok && written.warnings.isEmpty(),
                 qPrintable(written.reason + written.warnings.join(u'\n')));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("TYER")).toString(), tyer);
        QCOMPARE(id3.value(QStringLiteral("TXXX:DATE")).toString(), whole);
    }

    // Several comments or lyrics share the frame players read, a line apart, in either version.
    void severalCommentsAndLyrics()
    {
        const QString source = flac({"COMMENT=one", "COMMENT=two", "LYRICS=verse", "LYRICS=chorus"});
        for (const bool id3v23 : {true, false}) {
            const Written written = write(source, asking(true, false, id3v23));
            QVERIFY2(written.ok, qPrintable(written.reason));
            const QJsonObject id3 = readId3(written.mp3);
            QCOMPARE(id3.value(QStringLiteral("COMM::XXX")).toString(), QStringLiteral("one\ntwo"));
            QCOMPARE(id3.value(QStringLiteral("USLT::XXX")).toString(), QStringLiteral("verse\n\nchorus"));
            QVERIFY(!id3.contains(QStringLiteral("TXXX:COMMENT")) &&
                    !id3.contains(QStringLiteral("TXXX:LYRICS")));
        }
    }

    // With a cover size, only a front cover larger than it is scaled to a JPEG; a front cover that
    // fits and the other pictures arrive byte for byte.
    void coverSize()
    {
        QImage large(2000, 1000, QImage::Format_RGB32);
        large.fill(Qt::darkCyan);
        QByteArray largeJpeg;
        QBuffer buffer(&largeJpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(large));
        QImage small(400, 400, QImage::Format_RGB32);
        small.fill(Qt::darkRed);
        QByteArray smallPng;
        QBuffer smallBuffer(&smallPng);
        smallBuffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&smallBuffer, "png"));

        Mp3TagOptions options = asking(false, true);
        options.coverSize = 500;
        const Written scaled =
            write(flac({}, {{3, "image/png", "", largeJpeg}, {4, "image/jpeg", "Back", largeJpeg}}), options);
        QVERIFY2(scaled.ok && scaled.warnings.isEmpty(),
                 qPrintable(scaled.reason + scaled.warnings.join(u'\n')));
        const QJsonObject id3 = readId3(scaled.mp3);
        const QStringList front = id3.value(QStringLiteral("APIC:3")).toString().split(u':');
        QCOMPARE(front.value(0), QStringLiteral("image/jpeg")); // the MIME type follows the new data
        QCOMPARE(QImage::fromData(QByteArray::fromHex(front.value(2).toLatin1()), "jpeg").size(),
                 QSize(500, 250));
        QCOMPARE(id3.value(QStringLiteral("APIC:4")).toString(),
                 pictureValue("image/jpeg", "Back", largeJpeg));

        const Written kept = write(flac({}, {{3, "image/png", "", smallPng}}), options);
        QVERIFY(kept.ok);
        QCOMPARE(readId3(kept.mp3).value(QStringLiteral("APIC:3")).toString(),
                 pictureValue("image/png", "", smallPng));
    }

    // A FLAC file without a front cover of its own carries its folder's picture (in a disc folder,
    // the album folder's), fitted as an embedded cover is; one with its own keeps it, and a link
    // named as a picture is no picture of the folder.
    void folderCover_data()
    {
        QTest::addColumn<QString>("folder");   // where the FLAC file stands, below the album folder
        QTest::addColumn<QString>("picture");  // the folder picture, in the album folder or the disc
        QTest::addColumn<bool>("ownCover");    // the FLAC file has a front cover of its own
        QTest::addColumn<bool>("pictures");    // Mp3TagOptions::pictures (false: --no-cover)
        QTest::addColumn<QString>("expected"); // "own", "folder" or "none"
        QTest::newRow("own cover kept") << ""
                                        << "cover.jpg" << true << true << "own";
        QTest::newRow("folder picture") << ""
                                        << "Folder.JPG" << false << true << "folder";
        QTest::newRow("disc folder, album's picture") << "CD2"
                                                      << "cover.jpg" << false << true << "folder";
        QTest::newRow("disc folder's own picture") << "Disc 1"
                                                   << "Disc 1/front.png" << false << true << "folder";
        QTest::newRow("folder of no disc") << "Extras"
                                           << "cover.jpg" << false << true << "none";
        QTest::newRow("no pictures") << ""
                                     << "cover.jpg" << false << false << "none";
        QTest::newRow("link named cover.jpg") << ""
                                              << "link" << false << true << "none";
    }
    void folderCover()
    {
        QFETCH(QString, folder);
        QFETCH(QString, picture);
        QFETCH(bool, ownCover);
        QFETCH(bool, pictures);
        QFETCH(QString, expected);
        const QString album = newPath(QStringLiteral("-album"));
        QVERIFY(QDir().mkpath(folder.isEmpty() ? album : album + u'/' + folder));
        const auto jpeg = [](int width, int height) {
            QImage image(width, height, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "jpeg");
            return data;
        };
        const QByteArray cover = jpeg(1200, 800);
        const QByteArray ownFront = jpeg(100, 100);
        if (picture == u"link") {
            const QString outside = newPath(QStringLiteral(".jpg"));
            QVERIFY(writeFile(outside, cover));
            QVERIFY(QFile::link(outside, album + QStringLiteral("/cover.jpg")));
        } else {
            QVERIFY(writeFile(album + u'/' + picture, cover));
        }
        const QString source =
            (folder.isEmpty() ? album : album + u'/' + folder) + QStringLiteral("/01.flac");
        std::vector<TestPicture> own{{4, "image/jpeg", "Back", Jpeg}};
        if (ownCover)
            own.push_back({3, "image/jpeg", "", ownFront});
        QVERIFY(writeTaggedFlac(source, false, {"TITLE=x"}, own));

        Mp3TagOptions options = asking(true, pictures);
        options.coverSize = 500;
        const Written written = write(source, options);
        QVERIFY2(written.ok && written.warnings.isEmpty(),
                 qPrintable(written.reason + written.warnings.join(u'\n')));
        const QString front = readId3(written.mp3).value(QStringLiteral("APIC:3")).toString();
        if (expected == u"own") {
            QCOMPARE(front, pictureValue("image/jpeg", "", ownFront));
        } else if (expected == u"folder") {
            const QStringList parts = front.split(u':');
            QCOMPARE(parts.value(0), QStringLiteral("image/jpeg"));
            QCOMPARE(QImage::fromData(QByteArray::fromHex(parts.value(2).toLatin1()), "jpeg").size(),
                     QSize(500, 333));
        } else {
            QCOMPARE(front, QString());
        }
    }

    // A second writing replaces the first tag whole; the caller's own frames come whatever the
    // other options say.
    void replacesTheTagAndAddsUserText()
    {
        const Written first = write(flac({"TITLE=first", "ARTIST=A"}), asking(true, false, false, true));
        QVERIFY(first.ok);
        Mp3TagOptions userTextOnly;
        userTextOnly.userText = {{QStringLiteral("QUENBY_SOURCE"), QStringLiteral("a.flac")}};
        const Written second = write(flac({"TITLE=second"}), userTextOnly, first.mp3);
        QVERIFY2(second.ok, qPrintable(second.reason));
        const QJsonObject id3 = readId3(second.mp3);
        QCOMPARE(id3.keys(), (QStringList{QStringLiteral("TXXX:QUENBY_SOURCE"), QStringLiteral("version")}));
        QVERIFY(id3v1Of(second.mp3).isEmpty());
        QVERIFY(whole(second.mp3));
    }

    // Ogg FLAC: comments and pictures alike.
    void oggFlac()
    {
        const QByteArray cover = pngLike(1000);
        const QString source =
            flac({"TITLE=ogg", "REPLAYGAIN_TRACK_GAIN=-3.2 dB"}, {{3, "image/png", "", cover}}, true);
        const Written written = write(source, asking(true, true));
        QVERIFY2(written.ok, qPrintable(written.reason));
        const QJsonObject id3 = readId3(written.mp3);
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), QStringLiteral("ogg"));
        QCOMPARE(id3.value(QStringLiteral("TXXX:REPLAYGAIN_TRACK_GAIN")).toString(),
                 QStringLiteral("-3.2 dB"));
        QCOMPARE(id3.value(QStringLiteral("APIC:3")).toString(), pictureValue("image/png", "", cover));
        QVERIFY(written.warnings.isEmpty());
    }

    // A descriptor that cannot be written fails with a reason; a source that cannot be read
    // only warns.
    void failures()
    {
        const QString mp3 = newPath(QStringLiteral(".mp3"));
        QVERIFY(QFile::copy(FPlainMp3, mp3));
        const int readOnly = ::open(QFile::encodeName(mp3).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(readOnly >= 0);
        QStringList warnings;
        const Result<> refused =
            writeMp3Tags(readOnly, Path(flac({"TITLE=x"})), asking(true, false), warnings);
        ::close(readOnly);
        QVERIFY(!refused);
        QVERIFY(!refused.reason().isEmpty());
        QCOMPARE(readFile(mp3), readFile(FPlainMp3));

        const Written missing = write(FDir.filePath(QStringLiteral("missing.flac")), asking(true, false));
        QVERIFY(missing.ok);
        QCOMPARE(missing.warnings.size(), 1);
        QVERIFY(whole(missing.mp3));

        // A file the system does not let grow by the tag fails with the system's own reason, not
        // as saved (TagLib's stream interface drops a write's failure).
        const QString source = flac({"TITLE=x"}, {{3, "image/png", "", pngLike(20000)}});
        Written tooLarge;
        {
            rlimit limit{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit kept = limit;
            limit.rlim_cur = static_cast<rlim_t>(QFileInfo(FPlainMp3).size() + 1000);
            const auto restore = qScopeGuard([&] {
                ::setrlimit(RLIMIT_FSIZE, &kept);
                ::signal(SIGXFSZ, SIG_DFL);
            });
            ::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            tooLarge = write(source, asking(true, true));
        }
        QVERIFY(!tooLarge.ok);
        QCOMPARE(tooLarge.reason, QStringLiteral("the tags cannot be written: ") +
                                      QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
};

QTEST_GUILESS_MAIN(TestMp3Tags)
#include "TestMp3Tags.moc"
