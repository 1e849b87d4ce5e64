// The one reader of a FLAC file's metadata: every container the plug-in decodes, the stream
// information and where the audio starts, pictures only when asked for, and the rules for damaged
// blocks and refused comments that every caller shares. The readers' users (the plug-in, the tag
// writer) are tested end to end in their own programs.

#include "FileContents.h"
#include "FlacFixtures.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/FlacMetadata/FlacMetadata.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quenby::flac;

namespace {

const QByteArray Png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, 'p');

std::vector<std::string> strings(const std::vector<QByteArray>& texts)
{
    std::vector<std::string> result;
    for (const QByteArray& text : texts)
        result.push_back(text.toStdString());
    return result;
}

qsizetype blockLength(const QByteArray& flac, qsizetype at)
{
    return static_cast<unsigned char>(flac[at + 1]) << 16 | static_cast<unsigned char>(flac[at + 2]) << 8 |
           static_cast<unsigned char>(flac[at + 3]);
}

// The offset of the n-th (0 for the first) metadata block of the given type in a native file.
qsizetype blockAt(const QByteArray& flac, int type, int n)
{
    for (qsizetype at = 4; at + 4 <= flac.size(); at += 4 + blockLength(flac, at)) {
        if ((flac[at] & 0x7F) == type && n-- == 0)
            return at;
        if ((flac[at] & 0x80) != 0)
            break;
    }
    return -1;
}

} // namespace

class TestFlacMetadata : public QObject
{
    Q_OBJECT

    TestFolder FFolder;
    int FFiles = 0;

    QString newPath(const QString& suffix = QStringLiteral(".flac"))
    {
        return FFolder.filePath(QStringLiteral("f%1%2").arg(++FFiles).arg(suffix));
    }

    QString tagged(const std::vector<QByteArray>& comments, const std::vector<TestPicture>& pictures = {},
                   bool ogg = false)
    {
        const QString path = newPath(ogg ? QStringLiteral(".oga") : QStringLiteral(".flac"));
        return writeTaggedFlac(path, ogg, comments, pictures) ? path : QString();
    }

    static Metadata read(const QString& path, PictureChoice pictures = PictureChoice::Skip)
    {
        return readMetadata(QFile::encodeName(path).constData(), pictures);
    }

private Q_SLOTS:
    // Every container the plug-in takes; the audio starts right after the metadata blocks (and
    // after an ID3v2 tag in front of them), which a caller uses as the audio's size.
    void readsEveryContainer_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("FLAC") << QStringLiteral("native");
        QTest::newRow("ID3v2 in front") << QStringLiteral("id3");
        QTest::newRow("Ogg FLAC") << QStringLiteral("ogg");
        QTest::newRow("starts at a frame") << QStringLiteral("frames");
        QTest::newRow("no MD5") << QStringLiteral("nomd5");
    }
    void readsEveryContainer()
    {
        QFETCH(QString, form);
        const std::vector<QByteArray> comments = {"TITLE=Привет", "ARTIST=A", "artist=B", "EMPTY="};
        const QString path = tagged(comments, {{3, "image/png", "", Png}}, form == QStringLiteral("ogg"));
        QVERIFY(!path.isEmpty());
        const QByteArray plain = readFile(path);
        qint64 audioStart = plain.size() - framesOnly(plain).size();
        if (form == QStringLiteral("id3")) {
            QVERIFY(prependId3v2Tag(path, 3000));
            audioStart += readFile(path).size() - plain.size();
        } else if (form == QStringLiteral("frames")) {
            QVERIFY(writeFile(path, framesOnly(plain)));
            audioStart = 0;
        } else if (form == QStringLiteral("nomd5")) {
            QVERIFY(writeVariableBlockFlac(path, 48000, 1, {1000, 500}, std::vector<std::int16_t>(1500, 7)));
            audioStart = readFile(path).size() - framesOnly(readFile(path)).size();
        }

        const Metadata metadata = read(path);
        QVERIFY(metadata.readable());
        QVERIFY(!metadata.damagedBlock);
        QCOMPARE(metadata.container, form == QStringLiteral("ogg") ? Container::Ogg : Container::Native);
        QVERIFY(metadata.pictures.empty());
        if (form == QStringLiteral("frames")) {
            QVERIFY(!metadata.streamInfo);
            QVERIFY(metadata.comments.empty());
        } else if (form == QStringLiteral("nomd5")) {
            QVERIFY(metadata.streamInfo);
            QCOMPARE(metadata.streamInfo->sampleRate, 48000u);
            QCOMPARE(metadata.streamInfo->channels, 1u);
            QCOMPARE(metadata.streamInfo->totalSamples, quint64(1500));
            QVERIFY(!metadata.streamInfo->hasAudioMd5());
        } else {
            QVERIFY(metadata.streamInfo);
            QCOMPARE(metadata.streamInfo->sampleRate, 44100u);
            QCOMPARE(metadata.streamInfo->channels, 2u);
            QCOMPARE(metadata.streamInfo->bitsPerSample, 16u);
            QCOMPARE(metadata.streamInfo->totalSamples, quint64(4410));
            QVERIFY(metadata.streamInfo->hasAudioMd5());
            QCOMPARE(metadata.comments, strings(comments));
        }
        if (form == QStringLiteral("ogg")) {
            QVERIFY(!metadata.audioStart);
        } else {
            QVERIFY(metadata.audioStart);
            QCOMPARE(qint64(*metadata.audioStart), audioStart);
        }
    }

    // The audio's MD5 is the stream's own: the same audio with other tags has the same one.
    void audioMd5IsTheAudios()
    {
        const Metadata first = read(tagged({"TITLE=a"}));
        const Metadata retagged = read(tagged({"TITLE=b", "ARTIST=c"}, {{3, "image/png", "", Png}}));
        QVERIFY(first.streamInfo && retagged.streamInfo);
        QVERIFY(first.streamInfo->audioMd5 == retagged.streamInfo->audioMd5);
        const QString other = newPath();
        QVERIFY(writeTestFlac(other, {44100, 2, 16, 0.1}));
        QVERIFY(read(other).streamInfo->audioMd5 != first.streamInfo->audioMd5);
    }

    void picturesOnlyWhenAsked()
    {
        const TestPicture back{4, "image/jpeg", "Rückseite", QByteArray("\xFF\xD8\xFF back", 9)};
        const TestPicture front{3, "image/png", "", Png};
        for (const bool ogg : {false, true}) {
            const QString path = tagged({"TITLE=x"}, {back, front}, ogg);
            QVERIFY(read(path, PictureChoice::Skip).pictures.empty());
            const Metadata metadata = read(path, PictureChoice::Read);
            QCOMPARE(metadata.comments, strings({"TITLE=x"}));
            QCOMPARE(metadata.pictures.size(), size_t(2));
            for (size_t i = 0; i < 2; ++i) {
                const TestPicture& written = i == 0 ? back : front;
                const Picture& picture = metadata.pictures[i];
                QCOMPARE(picture.type, written.type);
                QCOMPARE(QByteArray::fromStdString(picture.mimeType), written.mimeType);
                QCOMPARE(QByteArray::fromStdString(picture.description), written.description);
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(picture.data.data()),
                                    static_cast<qsizetype>(picture.data.size())),
                         written.data);
            }
        }
    }

    // A block libFLAC refuses is left out with every block after it, whichever kind it is; the
    // stream information and the blocks before it stay, and the file is still readable.
    void damagedBlockLeavesItAndTheRestOut_data()
    {
        QTest::addColumn<int>("type");  // of the damaged block
        QTest::addColumn<int>("which"); // its number among the blocks of its type
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<int>("pictures");
        QTest::newRow("comments") << 4 << 0 << QStringList() << 0;
        QTest::newRow("first picture") << 6 << 0 << QStringList{QStringLiteral("TITLE=x")} << 0;
        QTest::newRow("second picture") << 6 << 1 << QStringList{QStringLiteral("TITLE=x")} << 1;
    }
    void damagedBlockLeavesItAndTheRestOut()
    {
        QFETCH(int, type);
        QFETCH(int, which);
        QFETCH(QStringList, comments);
        QFETCH(int, pictures);
        const QString path = tagged({"TITLE=x"}, {{4, "image/png", "", Png}, {3, "image/png", "", Png}});
        QByteArray bytes = readFile(path);
        const qsizetype at = blockAt(bytes, type, which);
        QVERIFY(at > 0);
        // The first length inside the block (the vendor string's, the picture's MIME type's) now
        // runs past the block's end.
        bytes[at + 4 + (type == 4 ? 3 : 4)] = '\x7F';
        QVERIFY(writeFile(path, bytes));

        const Metadata metadata = read(path, PictureChoice::Read);
        QVERIFY(metadata.readable());
        QVERIFY(metadata.damagedBlock);
        QVERIFY(metadata.streamInfo);
        std::vector<std::string> expected;
        for (const QString& comment : comments)
            expected.push_back(comment.toStdString());
        QCOMPARE(metadata.comments, expected);
        QCOMPARE(metadata.pictures.size(), size_t(pictures));
    }

    // A comment without "=" or without a key is no comment; one whose value holds a null
    // character is refused by its key.
    void refusedComments()
    {
        // libFLAC writes none of them: each is made from a comment of the same length.
        const QString path = tagged({"TITLE=ok", "NUL=a~b", "X=noequals", "Q=nokey", "LAST=end"});
        QByteArray bytes = readFile(path);
        bytes.replace("NUL=a~b", QByteArray("NUL=a\0b", 7));
        bytes.replace("X=noequals", "X noequals");
        bytes.replace("Q=nokey", "=Qnokey");
        QVERIFY(writeFile(path, bytes));
        const Metadata metadata = read(path);
        QCOMPARE(metadata.comments, strings({"TITLE=ok", "LAST=end"}));
        QCOMPARE(metadata.refusedKeys, std::vector<std::string>{"NUL"});
        QVERIFY(!metadata.damagedBlock);
    }

    void problems()
    {
        QCOMPARE(read(FFolder.filePath(QStringLiteral("missing.flac"))).problem, MetadataProblem::CannotOpen);
        QCOMPARE(read(FFolder.path()).problem, MetadataProblem::CannotOpen);
        const QString text = newPath(QStringLiteral(".txt"));
        QVERIFY(writeFile(text, QByteArray("not audio at all, not even close")));
        QCOMPARE(read(text).problem, MetadataProblem::NotFlac);
        QCOMPARE(read(text).container, Container::None);
        // "fLaC" and then a STREAMINFO block cut short.
        const QString cut = newPath();
        QVERIFY(writeFile(cut, readFile(tagged({"TITLE=x"})).left(20)));
        QCOMPARE(read(cut).problem, MetadataProblem::Damaged);
    }
};

QTEST_GUILESS_MAIN(TestFlacMetadata)
#include "TestFlacMetadata.moc"
