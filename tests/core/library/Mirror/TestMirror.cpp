/*
 * Runs the library mirror end to end on real temporary folders and checks what it leaves on disk.
 * Each test builds a source library and a destination, calls runMirror to plan and apply a run,
 * changes something on either side and runs again, then compares tallies, folder listings, file
 * bytes and audio frames. The data-driven tests describe a change by an enum value and carry it
 * out in a switch, with the expected effect in the row. Nearly all of them finish with another run
 * over the same settings, which must find nothing left to do. The MirrorSettings passed to
 * successive runs is the same object, so a changed setting stays in force until the test sets it
 * back.
 */
#include "FileContents.h"
#include "FlacFixtures.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "conversion/Batch/AudioLibrarySession.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "library/Mirror/MirrorGain.h"
#include "library/Mirror/MirrorRunner.h"
#include "library/Mirror/MirrorState.h"
#include "platform/Paths/NativePath.h"

#include <FLAC/metadata.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a whole run did: converted (new or again), re-tagged, moved, removed, unchanged, failed.
using Counts = QList<int>;

// What the tests compare after a run. The defaults are those of a run that did nothing, so a
// refused run compares equal to Counts(6, 0) without special handling.
struct RunOutcome
{
    // Empty when the run went ahead. It holds the planner's reason or the reason why the copy's
    // identity could not be established, and the tests do not tell the two apart.
    QString refusal;
    // Six entries, in the order in which runMirror fills them from the tally. Tests index into it
    // directly, so counts[0] is converted, counts[3] removed and counts[5] failed.
    Counts counts = Counts(6, 0);
    int picturesCopied = 0;
    int picturesRemoved = 0;
    int audioCopied = 0;
    int audioRemoved = 0;
    // One line for each item that did not finish, with its source, target and reason. The tests
    // print these when the counts differ, which is often the quickest way to see what went wrong.
    QStringList failures;
    QStringList warnings; // what the scan did not believe
};

// Plans and applies a run as quenby-cli does; watch, when given, is called with the runner before
// it starts (to stop it at a chosen point).
RunOutcome runMirror(const MirrorSettings& settings, bool dryRun = false,
                     const std::function<void(MirrorRunner&)>& watch = {})
{
    // Planning comes first, then the copy's identity, then the runner. A refusal returns before
    // anything is created, which is why tests can demand that a refused destination does not
    // exist.
    RunOutcome outcome;
    MirrorPlan plan = planMirror(settings);
    outcome.refusal = plan.refusal;
    if (!plan.refusal.isEmpty())
        return outcome;
    // This step can add to plan.warnings, so the warnings are copied to the outcome after it. They
    // also have to be read before the plan is moved into the runner below.
    planAppliedGain(plan, settings, 2, plan.warnings);
    outcome.warnings = plan.warnings;
    if (!dryRun) {
        // The folder must exist before the identity can be established in it. If it cannot be
        // made, the outcome keeps its zero counts and an empty refusal.
        if (!QDir().mkpath(settings.destination))
            return outcome;
        // Ties the folder to one copy, and a failure here ends the run as a refusal. The tests
        // find this identity in ".quenby-copy" and reuse it when they forge records.
        const Result<QString> copyId = establishCopyIdentity(settings.destination);
        if (!copyId) {
            outcome.refusal = copyId.reason();
            return outcome;
        }
        // The plan was made before the identity was known, so it is filled in now, while the plan
        // still belongs to this function.
        adoptCopyIdentity(plan, *copyId);
    }
    // With a watcher the third argument drops from 2 to 1, which makes the run take one file at a
    // time. A test that stops the run at a given file can then rely on what was finished before
    // it.
    MirrorRunner runner(settings, std::move(plan), watch ? 1 : 2, dryRun);
    if (watch)
        watch(runner);
    // Connected before start(), so no finished item is missed. The lambda writes to outcome by
    // reference, which holds because the runner is destroyed before this function has returned.
    QObject::connect(&runner, &MirrorRunner::itemFinished,
                     [&](const MirrorItem& item, bool done, const QString& reason, const QStringList&) {
                         if (!done)
                             outcome.failures.append(item.source + u' ' + item.target + QStringLiteral(": ") +
                                                     reason);
                     });
    QEventLoop loop;
    // The queued connection matters: if the runner finished inside start(), a direct quit() would
    // reach a loop that is not running yet and be lost, and exec() would then wait forever.
    // Queued, the quit is delivered once the loop runs.
    QObject::connect(&runner, &MirrorRunner::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    runner.start();
    loop.exec();
    const MirrorTally& tally = runner.tally();
    // The order must match the one documented at Counts, since each expected list in the tests is
    // written by position.
    outcome.counts = {tally.converted, tally.retagged,  tally.moved,
                      tally.removed,   tally.unchanged, tally.failed};
    outcome.picturesCopied = tally.picturesCopied;
    outcome.picturesRemoved = tally.picturesRemoved;
    outcome.audioCopied = tally.audioCopied;
    outcome.audioRemoved = tally.audioRemoved;
    return outcome;
}

// The MPEG audio frames of an MP3: the file without its ID3v2 tag in front and ID3v1 tag behind.
QByteArray audioFrames(QByteArray data)
{
    // An ID3v2 tag has a ten byte header, and bytes 6 to 9 hold the length of what follows, seven
    // bits to a byte with the highest first. For 00 00 02 01 that is (2 << 7) + 1 = 257, so 267
    // bytes go, the header included.
    if (data.startsWith("ID3") && data.size() >= 10) {
        qsizetype size = 10;
        for (int i = 6; i < 10; ++i)
            size += static_cast<qsizetype>(static_cast<unsigned char>(data[i]) & 0x7f) << (7 * (9 - i));
        // This flag says that a footer follows the tag. It is another ten bytes, which the length
        // in the header does not include.
        if ((static_cast<unsigned char>(data[5]) & 0x10) != 0)
            size += 10;
        data.remove(0, size);
    }
    // An ID3v1 tag is the last 128 bytes and starts with "TAG". The size check comes first so that
    // the position passed to mid() cannot be negative.
    if (data.size() >= 128 && data.mid(data.size() - 128, 3) == "TAG")
        data.chop(128);
    return data;
}

// Replaces the value of one Vorbis comment field, as a tag editor does.
bool setComment(const QString& path, const char* field, const QByteArray& value)
{
    // The chain owns the metadata blocks read from the file, and the unique_ptr frees it on each
    // return path, the early one included.
    const std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)> chain(
        FLAC__metadata_chain_new(), &FLAC__metadata_chain_delete);
    if (!FLAC__metadata_chain_read(chain.get(), QFile::encodeName(path).constData()))
        return false;
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(iterator, chain.get());
    FLAC__StreamMetadata* comments = nullptr;
    // Stops at the first Vorbis comment block. If there is none, the iterator is left on the last
    // block, which is where the code below inserts a new one.
    do {
        if (FLAC__metadata_iterator_get_block_type(iterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            comments = FLAC__metadata_iterator_get_block(iterator);
    } while (comments == nullptr && FLAC__metadata_iterator_next(iterator));
    // A file without the block gets one. Once inserted it belongs to the chain, so it must not be
    // deleted here.
    if (comments == nullptr) {
        comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        FLAC__metadata_iterator_insert_block_after(iterator, comments);
    }
    // Only the iterator goes. The comments pointer stays valid because the block is owned by the
    // chain.
    FLAC__metadata_iterator_delete(iterator);
    // The entry's memory is allocated by the name and value call. With copy set to false the
    // comment block takes that memory over, and with all set to true further fields of the same
    // name are dropped, so exactly one value remains. The write may use up padding and does not
    // preserve the file's old times, so the edit also shows in its modification time.
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field, value.constData()) &&
           FLAC__metadata_object_vorbiscomment_replace_comment(comments, entry, true, false) &&
           FLAC__metadata_chain_write(chain.get(), true, false);
}

// Leaves the audio MD5 in STREAMINFO zero, as some encoders do.
bool clearAudioMd5(const QString& path)
{
    // Edits the bytes directly, without libFLAC. A file that does not begin with the FLAC marker,
    // such as FLAC in Ogg, is left alone and reported as false.
    QByteArray data = readFile(path);
    if (!data.startsWith("fLaC"))
        return false;
    // The offset is 4 bytes of marker, 4 of block header and the 18 bytes of STREAMINFO that
    // precede the MD5, so 4 + 4 + 18 = 26. Sixteen bytes replace sixteen, which keeps the file's
    // length and everything after it in place.
    data.replace(26, 16, QByteArray(16, '\0'));
    return writeFile(path, data);
}

// Every file and folder below root (folders end in "/"), relative to it.
QStringList listing(const QString& root)
{
    // Hidden entries are included because the copy's own records have names that start with a dot,
    // and the tests check when those appear and disappear.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // The trailing "/" lets a caller tell folders from files by name alone, as
        // keepsTheCopyInStep does when it decides which entries to read.
        entries.append(QDir(root).relativeFilePath(info.filePath()) +
                       (info.isDir() ? QStringLiteral("/") : QString()));
    }
    // Directory order is not defined, so the list is sorted to make two listings comparable.
    // Expected lists written by hand have to follow the same order.
    entries.sort();
    return entries;
}

// The change made between the first run and the one under test. Each value has a case in
// keepsTheCopyInStep and a row in its data function, and a new value needs both.
enum class Change
{
    Nothing,
    EditTag,
    AddPicture,
    ChangeAudio,
    ChangeAudioWithoutMd5,
    Rename,
    MoveWithoutMd5, // to another folder, leaving its old one without FLAC files
    Delete,
    Damage,
    RemoveSource,
    ChangeQuality,
    ChangeTagForm,
    UserFileAtName,
    UserCopyInDest,    // the user copied an MP3 to a folder of their own; its source then went
    UserMovedOverOurs, // the user moved one of Quenby's MP3s over another
    FromAnotherCopy,   // an MP3 of another copy of a folder also named "Music"
    CaseCollision,     // 05.flac and 05.FLAC want one name on a disk that ignores case
    EditTagWithoutMd5,
    OtherAudioInItsPlace, // deleted, and a new file with other audio and its time
    EmptyMount,           // a source folder's disk is not there: an empty mount point
    KilledAfterRemoval,   // a killed run removed a folder's last MP3, not the folder
    OggAdded,             // FLAC in Ogg, which the converter takes
};

// A picture of the given size in format ("jpeg", "png"), a progressive JPEG when asked.
QByteArray picture(int width, int height, const char* format, bool progressive = false)
{
    // A single colour is enough, because the tests look only at format, size and whether the bytes
    // stay the same. The colour is filled in explicitly since a new QImage has undefined pixels.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    // The writer puts its output into data through the buffer. A failed write gives an empty
    // array, never half a picture.
    return writer.write(image) ? data : QByteArray();
}

// The format and size of a picture file, as "jpeg 500x375".
QString pictureKind(const QString& path)
{
    // The format reported is that of the content. The fitting test depends on this, because a file
    // still named front.png is expected to read as "jpeg 500x500".
    QImageReader reader(path);
    const QSize size = reader.size();
    return QStringLiteral("%1 %2x%3")
        .arg(QString::fromLatin1(reader.format()))
        .arg(size.width())
        .arg(size.height());
}

// Every file below root but those below skip, with its content (folders with none), and what
// each link leads to.
QHash<QString, QByteArray> filesOutside(const QString& root, const QString& skip)
{
    // A snapshot for comparing before and after a run. Equal maps mean that nothing outside the
    // skipped folder was added, removed, rewritten or pointed elsewhere.
    QHash<QString, QByteArray> files;
    // QDir::System is needed as well, or special files and links that lead nowhere would be
    // missing from the walk.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // The caller passes DEST with a trailing "/", so its contents are skipped while the DEST
        // folder itself stays in the map. Without the slash, a sibling whose name merely begins
        // the same way would be skipped too.
        if (info.filePath().startsWith(skip))
            continue;
        // The link test must come first, because isFile() follows links and would report the
        // target instead. Only regular files are read, so a FIFO cannot block the walk.
        files.insert(info.filePath(), info.isSymLink() ? info.symLinkTarget().toUtf8()
                                      : info.isFile()  ? readFile(info.filePath())
                                                       : QByteArray("folder"));
    }
    return files;
}

// What is planted in or around the copy before the run under test. Some values need root, and
// their rows are skipped when the operation is refused.
enum class Tamper
{
    ArtRecordLeadsOut,    // an art record names files outside the folder
    EmptyingNoteLeadsOut, // the emptying note names folders outside DEST
    FifoAtIdentity,       // each of the copy's files a FIFO
    FifoAtState,
    FifoAtEmptyingNote,
    FifoAtArtRecord,
    StateLinkedToZero,     // the state a link to an endless device
    StateClaimsUsersFile,  // a state line that says the user's own MP3 is the copy's
    StateOfAnotherUser,    // the state belongs to another user
    IdentityOfAnotherUser, // the identity belongs to another user
    StateWritableByOthers,
    EmptyIdentity,        // a stopped first run left its identity's name empty
    DestThroughBindMount, // DEST lies in the source, reached through a bind mount
};

// What happens to a library's lossy files between two runs.
enum class LossyChange
{
    Nothing,
    ChangeSource, // new content (and size)
    RemoveSource,
    MoveSource, // to another folder
    RenameSource,
    UserEditedCopy,    // the user changed the copy, then the original changed
    UserEditedGone,    // the user changed the copy, then the original went
    UserFileAtName,    // a new original whose name in the copy the user's own file holds
    OnlyFlac,          // the run takes FLAC files alone
    Excluded,          // the selection leaves one out
    RecordLost,        // the folder's record deleted
    LegacyRecord,      // the record under the name it had while only pictures were copied
    RecordClaimsUsers, // the record names the user's own file in the folder
};

// Bytes with the headers of each form: the copy looks at names and content, never at the audio.
QByteArray lossyBytes(const QString& name, const QByteArray& body)
{
    // The body is what makes one file differ from another; the headers only have to suit the
    // extension. Giving the same name another body stands for a changed original.
    if (name.endsWith(QStringLiteral(".mp3")))
        return "ID3\x04\0\0\0\0\0\0" + body;
    // The literal is split after \x18 because the "f" of "ftyp" is a hex digit and would otherwise
    // be read as part of the escape. The explicit length counts 4 + 8 + 4 = 16 bytes, zeros
    // included.
    if (name.endsWith(QStringLiteral(".m4a")))
        return QByteArray("\0\0\0\x18"
                          "ftypM4A \0\0\0\0",
                          16) +
               body;
    return "OggS" + body;
}

// Relative to DEST and ending in "/", so a file name can be appended directly. The source tree has
// the same shape under its root, since the Music folder is mirrored under its own name.
const QString Album = QStringLiteral("Music/Artist/Album/");
const QString Other = QStringLiteral("Music/Artist/Other/");

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without it. A failed QVERIFY returns from the slot at once, so
// clean-up here depends on scope guards and not on code at the end.
class TestMirror : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    // Made once in initTestCase and kept for the life of the test object. The tests do not use it
    // directly, but it is what loads the FLAC plugin.
    std::unique_ptr<AudioLibrarySession> FLibrary;
    // Raised for each library built, so rows get folders of their own and cannot see each other's
    // files. The two tests that use it share one count, with the prefixes "row" and "lossy".
    int FRow = 0;

    // A library of three tagged FLAC files (03 without an audio MD5) and a DEST with the user's own
    // files, mirrored once.
    QString makeMirroredLibrary(MirrorSettings& settings)
    {
        // QVERIFY cannot be used in a function that returns a value, so an empty string reports
        // failure here. Each caller checks for it before going on.
        const QString root = FDir.filePath(QStringLiteral("row%1").arg(++FRow));
        QDir().mkpath(root + QStringLiteral("/Music/Artist/Album"));
        QDir().mkpath(root + QStringLiteral("/Music/Artist/Other"));
        QDir().mkpath(root + QStringLiteral("/DEST/Music/Artist/Album"));
        // An empty folder that no run made. No row lists it as removed, so a run that cleared away
        // empty folders it had not emptied itself would fail the listing check.
        QDir().mkpath(root + QStringLiteral("/DEST/Music/Empty"));
        const QString music = root + QStringLiteral("/Music/");
        // The lengths differ so that the three files hold different audio and cannot be mistaken
        // for each other when one is renamed or moved. The files differ in other ways too: 02 has
        // a picture and 03 has no audio MD5, which covers both ways of recognising a source.
        bool ok = writeTestFlac(music + QStringLiteral("Artist/Album/01.flac"), {.seconds = 0.2}) &&
                  writeTestFlac(music + QStringLiteral("Artist/Album/02.flac"), {.seconds = 0.3}) &&
                  writeTestFlac(music + QStringLiteral("Artist/Other/03.flac"), {.seconds = 0.4}) &&
                  clearAudioMd5(music + QStringLiteral("Artist/Other/03.flac")) &&
                  setComment(music + QStringLiteral("Artist/Album/01.flac"), "TITLE", "One") &&
                  setComment(music + QStringLiteral("Artist/Album/02.flac"), "TITLE", "Two") &&
                  addPictureBlock(music + QStringLiteral("Artist/Album/02.flac"), 300) &&
                  writeFile(root + QStringLiteral("/DEST/Music/Artist/Album/mine.mp3"), "the user's own") &&
                  writeFile(root + QStringLiteral("/DEST/Music/playlist.m3u"), "Artist/Album/01.mp3\n");
        if (!ok)
            return {};
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        // The baseline for each row. All three must be converted here, or the counts of the run
        // under test would mean something else.
        const RunOutcome first = runMirror(settings);
        if (first.counts != Counts{3, 0, 0, 0, 0, 0})
            return {};
        return root;
    }

private Q_SLOTS:
    // If a check fails here, Qt Test does not run the other tests, so a missing plugin shows up as
    // one clear failure instead of many obscure ones.
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The variable names the plugin file, while the session is given the folder that holds it.
        const QString plugin = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
        FLibrary = std::make_unique<AudioLibrarySession>(QFileInfo(plugin).absolutePath(),
                                                         SourceFormats::FlacWavAiff);
        QVERIFY(FLibrary->pluginLoaded());
    }

    void keepsTheCopyInStep_data()
    {
        // Each row pairs a change with the exact tally it should produce, the entries that come
        // and go in DEST, and the files whose content must survive. The checks that use these
        // columns are the same for all rows.
        QTest::addColumn<Change>("change");
        QTest::addColumn<Counts>("counts");     // converted, re-tagged, moved, removed, unchanged, failed
        QTest::addColumn<QStringList>("delta"); // DEST entries gone ("-") and new ("+")
        // "old=new": MP3s whose audio frames must stay byte for byte (encoded once); a name alone:
        // files that must stay byte for byte as a whole.
        QTest::addColumn<QStringList>("kept");
        const QString a1 = Album + QStringLiteral("01.mp3");
        const QString a2 = Album + QStringLiteral("02.mp3");
        const QString o3 = Other + QStringLiteral("03.mp3");
        const QString user = Album + QStringLiteral("mine.mp3");
        // The control row: everything is compared as a whole file, so even a re-tag that left the
        // audio alone would fail it.
        QTest::newRow("nothing changed")
            << Change::Nothing << Counts{0, 0, 0, 0, 3, 0} << QStringList{} << QStringList{a1, a2, o3, user};
        // Written as "a1=a1" because the tag in front of the audio has to change while the encoded
        // frames must not. The other two MP3s are compared whole.
        QTest::newRow("a tag edited") << Change::EditTag << Counts{0, 1, 0, 0, 2, 0} << QStringList{}
                                      << QStringList{a1 + u'=' + a1, a2, o3};
        QTest::newRow("a picture added") << Change::AddPicture << Counts{0, 1, 0, 0, 2, 0} << QStringList{}
                                         << QStringList{a1, a2 + u'=' + a2, o3};
        // The MP3 of 01 is missing from the kept list because it is encoded again. Its name stays
        // the same, so the delta is empty.
        QTest::newRow("the audio changed")
            << Change::ChangeAudio << Counts{1, 0, 0, 0, 2, 0} << QStringList{} << QStringList{a2, o3};
        // The same change on the file whose STREAMINFO holds no MD5, so it must be noticed by
        // other means.
        QTest::newRow("the audio changed, no MD5")
            << Change::ChangeAudioWithoutMd5 << Counts{1, 0, 0, 0, 2, 0} << QStringList{}
            << QStringList{a1, a2};
        // A renamed source counts as one move and no conversion. Only the frames are compared,
        // since an MP3 carries a mark with its source's path and that part has to be rewritten.
        QTest::newRow("renamed") << Change::Rename << Counts{0, 0, 1, 0, 2, 0}
                                 << QStringList{u'-' + a1, u'+' + Album + QStringLiteral("01 renamed.mp3")}
                                 << QStringList{a1 + u'=' + Album + QStringLiteral("01 renamed.mp3"), a2, o3};
        // Moving 03 away leaves its old folder in DEST with nothing in it, so the delta drops the
        // folder as well as the file.
        QTest::newRow("moved to another folder, no MD5")
            << Change::MoveWithoutMd5 << Counts{0, 0, 1, 0, 2, 0}
            << QStringList{u'-' + o3, u'-' + Other, u'+' + Album + QStringLiteral("03.mp3")}
            << QStringList{o3 + u'=' + Album + QStringLiteral("03.mp3"), a1, a2};
        QTest::newRow("deleted, its folder emptied")
            << Change::Delete << Counts{0, 0, 0, 1, 2, 0} << QStringList{u'-' + o3, u'-' + Other}
            << QStringList{a1, a2, user};
        // The unreadable source counts as a failure and not as a deletion, so the MP3 made from
        // its earlier state must stay as it is.
        QTest::newRow("damaged: its MP3 kept")
            << Change::Damage << Counts{0, 0, 0, 0, 2, 1} << QStringList{} << QStringList{a1, a2, o3};
        // All six counts are zero because the run is refused. A source folder that has vanished
        // must not be read as a library whose files were all deleted.
        QTest::newRow("source folder gone: nothing removed")
            << Change::RemoveSource << Counts{0, 0, 0, 0, 0, 0} << QStringList{}
            << QStringList{a1, a2, o3, user};
        // Other encoder settings mean new audio, so all three are converted again and only the
        // user's own file can be held to its old bytes.
        QTest::newRow("quality changed")
            << Change::ChangeQuality << Counts{3, 0, 0, 0, 0, 0} << QStringList{} << QStringList{user};
        // The form of the tag can change without touching the audio, so this is three re-tags and
        // no conversion.
        QTest::newRow("ID3v2.3 asked for")
            << Change::ChangeTagForm << Counts{0, 3, 0, 0, 0, 0} << QStringList{}
            << QStringList{a1 + u'=' + a1, a2 + u'=' + a2, o3 + u'=' + o3, user};
        // The new source fails because its name in the copy is taken by a file that Quenby did not
        // make. That file must keep its bytes.
        QTest::newRow("the user's file at a new MP3's name")
            << Change::UserFileAtName << Counts{0, 0, 0, 0, 3, 1} << QStringList{}
            << QStringList{Album + QStringLiteral("04.mp3"), a1, a2, o3};
        const QString favorite = QStringLiteral("Music/Favorites/01.mp3");
        // The user's duplicate still looks like one of Quenby's MP3s from the inside. Only the one
        // at the place Quenby wrote it is removed with its source.
        QTest::newRow("the user's copy of an MP3 whose source went")
            << Change::UserCopyInDest << Counts{0, 0, 0, 1, 2, 0} << QStringList{u'-' + a1}
            << QStringList{favorite, a2, o3, user};
        // After the move the name 01.mp3 holds the MP3 made from 02. That counts as the user's
        // doing, so 01 fails and the file is kept, while 02 is missing and is encoded again. The
        // tally is thus one converted, one failed and 03 unchanged.
        QTest::newRow("the user's MP3 moved over Quenby's")
            << Change::UserMovedOverOurs << Counts{1, 0, 0, 0, 1, 1} << QStringList{u'+' + a2}
            << QStringList{a1, o3, user};
        // The file matches in folder and form but was made by a copy with another identity. It has
        // no source here, and still it may not be removed.
        QTest::newRow("an MP3 from another copy")
            << Change::FromAnotherCopy << Counts{0, 0, 0, 0, 3, 0} << QStringList{}
            << QStringList{Album + QStringLiteral("x.mp3"), a1, a2, o3};
        // Both sources map to 05.mp3, so one of them gets a number. The result must not depend on
        // whether the destination's disk tells upper from lower case.
        QTest::newRow("names that differ in case only")
            << Change::CaseCollision << Counts{2, 0, 0, 0, 3, 0}
            << QStringList{u'+' + Album + QStringLiteral("05.mp3"),
                           u'+' + Album + QStringLiteral("05 (2).mp3")}
            << QStringList{a1, a2, o3, user};
        QTest::newRow("a tag edited, no MD5") << Change::EditTagWithoutMd5 << Counts{0, 1, 0, 0, 2, 0}
                                              << QStringList{} << QStringList{o3 + u'=' + o3, a1, a2};
        // The vanished file and the new one agree in length and time, and neither has an MD5.
        // Taking this for a move would leave the old audio under the new name, so the row demands
        // one removal and one conversion.
        QTest::newRow("deleted, and other audio with its time new, no MD5")
            << Change::OtherAudioInItsPlace << Counts{1, 0, 0, 1, 2, 0}
            << QStringList{u'-' + o3, u'+' + Other + QStringLiteral("04.mp3")} << QStringList{a1, a2};
        // An empty folder on a file system of its own is reported as one failure, and the MP3 made
        // from it is kept.
        QTest::newRow("a sub-folder's disk not mounted")
            << Change::EmptyMount << Counts{0, 0, 0, 0, 2, 1} << QStringList{} << QStringList{a1, a2, o3};
        QTest::newRow("Ogg FLAC added")
            << Change::OggAdded << Counts{1, 0, 0, 0, 3, 0}
            << QStringList{u'+' + Album + QStringLiteral("06.mp3")} << QStringList{a1, a2, o3, user};
        // Both the source and its MP3 are already gone, so nothing is counted as removed. The note
        // left in DEST is what lets this run finish clearing the folder, and the note itself goes
        // too.
        QTest::newRow("an emptied folder a killed run left")
            << Change::KilledAfterRemoval << Counts{0, 0, 0, 0, 2, 0}
            << QStringList{u'-' + Other, QStringLiteral("-.quenby-emptying")} << QStringList{a1, a2, user};
    }

    // Applies the row's change, takes a snapshot of DEST, runs the mirror and checks tally,
    // listing and contents against the row. A last run then has to leave everything as it is.
    void keepsTheCopyInStep()
    {
        QFETCH(Change, change);
        QFETCH(Counts, counts);
        QFETCH(QStringList, delta);
        QFETCH(QStringList, kept);

        MirrorSettings settings;
        const QString root = makeMirroredLibrary(settings);
        QVERIFY(!root.isEmpty());
        const QString music = root + QStringLiteral("/Music/");
        const QString dest = root + QStringLiteral("/DEST/");
        // Holds the mount point while something is mounted there. The guard unmounts on each way
        // out, a failed check or a skip included, since the temporary folder could not be removed
        // otherwise.
        QByteArray unmount;
        const auto unmountAtEnd = qScopeGuard([&] {
            if (!unmount.isEmpty())
                ::umount(unmount.constData());
        });
        switch (change) {
        case Change::Nothing:
            break;
        case Change::EditTag:
            QVERIFY(setComment(music + QStringLiteral("Artist/Album/01.flac"), "TITLE", "One, corrected"));
            break;
        case Change::AddPicture:
            QVERIFY(addPictureBlock(music + QStringLiteral("Artist/Album/02.flac"), 500));
            break;
        case Change::ChangeAudio:
            // Writing the file anew drops its tags, so the next line sets the same title again.
            // Audio is then the only thing that differs from the first run.
            QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/01.flac"), {.seconds = 0.25}));
            QVERIFY(setComment(music + QStringLiteral("Artist/Album/01.flac"), "TITLE", "One"));
            break;
        case Change::ChangeAudioWithoutMd5: {
            const QString file = music + QStringLiteral("Artist/Other/03.flac");
            QVERIFY(writeTestFlac(file, {.seconds = 0.45}) && clearAudioMd5(file));
            break;
        }
        case Change::Rename:
            QVERIFY(QFile::rename(music + QStringLiteral("Artist/Album/01.flac"),
                                  music + QStringLiteral("Artist/Album/01 renamed.flac")));
            break;
        case Change::MoveWithoutMd5:
            QVERIFY(QFile::rename(music + QStringLiteral("Artist/Other/03.flac"),
                                  music + QStringLiteral("Artist/Album/03.flac")));
            break;
        case Change::Delete:
            QVERIFY(QFile::remove(music + QStringLiteral("Artist/Other/03.flac")));
            break;
        case Change::Damage:
            QVERIFY(writeFile(music + QStringLiteral("Artist/Album/01.flac"), "junk"));
            break;
        case Change::RemoveSource:
            QVERIFY(QDir(music).removeRecursively());
            break;
        case Change::ChangeQuality:
            // The same settings object is used for the run under test and the one after it, so the
            // last run also shows that the new quality has been recorded.
            settings.encoder.value = 2;
            break;
        case Change::ChangeTagForm:
            // Flipped instead of set, so the row asks for a change whatever the default is.
            settings.tagging.id3v23 = !settings.tagging.id3v23;
            break;
        case Change::UserFileAtName:
            QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/04.flac"), {.seconds = 0.1}));
            QVERIFY(writeFile(dest + Album + QStringLiteral("04.mp3"), "the user's own, at Quenby's name"));
            break;
        case Change::UserCopyInDest:
            QVERIFY(QDir().mkpath(dest + QStringLiteral("Music/Favorites")));
            QVERIFY(QFile::copy(dest + Album + QStringLiteral("01.mp3"),
                                dest + QStringLiteral("Music/Favorites/01.mp3")));
            QVERIFY(QFile::remove(music + QStringLiteral("Artist/Album/01.flac")));
            break;
        case Change::UserMovedOverOurs:
            // The C function is used because QFile::rename refuses to replace a file that exists,
            // and replacing it is the point of this case.
            QVERIFY(::rename(QFile::encodeName(dest + Album + QStringLiteral("02.mp3")).constData(),
                             QFile::encodeName(dest + Album + QStringLiteral("01.mp3")).constData()) == 0);
            break;
        case Change::FromAnotherCopy: {
            // A complete second library whose source folder is also called Music, so paths inside
            // the two copies look alike and only the identity tells them apart.
            MirrorSettings other = settings;
            other.sourceFolders = {root + QStringLiteral("/elsewhere/Music")};
            other.destination = root + QStringLiteral("/elsewhere/DEST");
            QVERIFY(QDir().mkpath(root + QStringLiteral("/elsewhere/Music/Artist/Album")));
            QVERIFY(writeTestFlac(root + QStringLiteral("/elsewhere/Music/Artist/Album/x.flac"),
                                  {.seconds = 0.1}));
            QCOMPARE(runMirror(other).counts, (Counts{1, 0, 0, 0, 0, 0}));
            QVERIFY(QFile::copy(other.destination + u'/' + Album + QStringLiteral("x.mp3"),
                                dest + Album + QStringLiteral("x.mp3")));
            break;
        }
        case Change::CaseCollision:
            QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/05.flac"), {.seconds = 0.1}));
            QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/05.FLAC"), {.seconds = 0.15}));
            break;
        case Change::EditTagWithoutMd5:
            QVERIFY(setComment(music + QStringLiteral("Artist/Other/03.flac"), "TITLE", "Three, corrected"));
            break;
        case Change::OtherAudioInItsPlace: {
            const QString old = music + QStringLiteral("Artist/Other/03.flac");
            const QString file = music + QStringLiteral("Artist/Other/04.flac");
            // Read before the file is deleted, to be given to its replacement below.
            const QDateTime time = QFileInfo(old).lastModified();
            QVERIFY(QFile::remove(old));
            QVERIFY(writeTestFlac(file, {.sampleRate = 48000, .seconds = 0.4}) && clearAudioMd5(file));
            // The time is set last because writing the file and clearing its MD5 both change it.
            // Opening with ReadWrite does not truncate, so the audio stays.
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite) &&
                    touched.setFileTime(time, QFileDevice::FileModificationTime));
            break;
        }
        case Change::EmptyMount: {
            // The file is removed before the mount hides the folder, so no run can find it by
            // either route.
            QVERIFY(QFile::remove(music + QStringLiteral("Artist/Other/03.flac")));
            const QByteArray folder = QFile::encodeName(music + QStringLiteral("Artist/Other"));
            // Mounting normally needs root, so a refusal skips the row instead of failing it.
            if (::mount("quenby-test", folder.constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP("a tmpfs cannot be mounted here (needs root)");
            // Set only after the mount succeeded, so the guard does not try to unmount a folder
            // that was never mounted.
            unmount = folder;
            break;
        }
        case Change::OggAdded:
            QVERIFY(
                writeTestFlac(music + QStringLiteral("Artist/Album/06.flac"), {.seconds = 0.1, .ogg = true}));
            break;
        case Change::KilledAfterRemoval: {
            QVERIFY(QFile::remove(music + QStringLiteral("Artist/Other/03.flac")));
            QVERIFY(QFile::remove(dest + Other + QStringLiteral("03.mp3")));
            // The note has to begin with this copy's identity, so the real one is read from DEST.
            // The folders follow with the deepest first; Music/Artist still holds Album and must
            // therefore survive although the note names it.
            const QByteArray copy = readFile(dest + QStringLiteral(".quenby-copy")).trimmed();
            QVERIFY(writeFile(dest + QStringLiteral(".quenby-emptying"),
                              copy + "\nMusic/Artist/Other\nMusic/Artist\n"));
            break;
        }
        }

        // Taken after the change, so files that the change itself put into DEST are part of the
        // starting point and do not appear in the row's delta.
        const QStringList before = listing(dest);
        QHash<QString, QByteArray> contents;
        for (const QString& entry : before)
            if (!entry.endsWith(u'/'))
                contents.insert(entry, readFile(dest + entry));

        // The run under test. Its contents are compared with the snapshot above, not with what the
        // first run left.
        const RunOutcome run = runMirror(settings);
        QVERIFY2(run.counts == counts, qPrintable(run.failures.join(u'\n')));
        // Exactly one row expects a refusal, and a refusal in any of the others is an error even
        // if the counts happen to match.
        QCOMPARE(!run.refusal.isEmpty(), change == Change::RemoveSource);

        // Builds the expected listing from the one before. Removing an entry that is not there
        // fails the test, so a misspelt name in a row cannot go unnoticed.
        QStringList expected = before;
        for (const QString& step : delta) {
            if (step.startsWith(u'-'))
                QVERIFY2(expected.removeOne(step.mid(1)), qPrintable(step));
            else
                expected.append(step.mid(1));
        }
        expected.sort();
        QCOMPARE(listing(dest), expected);

        for (const QString& entry : kept) {
            // For "old=new" this gives the old name. For an entry without "=" it gives the whole
            // entry.
            const QString old = entry.section(u'=', 0, 0);
            // Looking up a missing name would give empty bytes, and two missing files would then
            // compare equal. This check rules that out.
            QVERIFY2(contents.contains(old), qPrintable(entry));
            if (entry.contains(u'='))
                QVERIFY2(audioFrames(readFile(dest + entry.section(u'=', 1))) ==
                             audioFrames(contents.value(old)),
                         qPrintable(entry));
            else
                QVERIFY2(readFile(dest + entry) == contents.value(old), qPrintable(entry));
        }

        // The next run finds nothing more to do.
        const RunOutcome again = runMirror(settings);
        // The first four entries are converted, re-tagged, moved and removed, and all must be
        // zero. Failures are compared with the first result instead, because a damaged source or a
        // taken name is still there.
        QCOMPARE(again.counts.mid(0, 4), Counts(4, 0));
        QCOMPARE(again.counts[5], counts[5]);
    }

    // The copy's own files are outside input: whatever another user or program wrote there, a run
    // neither reaches outside DEST, nor hangs, nor believes a record that this user alone cannot
    // have written; it says what it ignored, and the run after it has nothing left to do.
    void distrustsWhatOthersLeftInTheCopy_data()
    {
        // Each row names what was planted, whether the run must refuse, the tally otherwise and a
        // phrase the warnings must contain. An empty phrase means that the warnings are not
        // checked.
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<QString>("warning");
        // The usual result of a distrusted record: it is ignored, and all three MP3s are still
        // recognised, as their own marks allow even without the state.
        const Counts none{0, 0, 0, 0, 3, 0};
        QTest::newRow("an art record naming files outside")
            << Tamper::ArtRecordLeadsOut << false << none
            << QStringLiteral("not a file that Quenby copies into its folder");
        QTest::newRow("an emptying note naming folders outside")
            << Tamper::EmptyingNoteLeadsOut << false << none << QStringLiteral("not a folder of the copy");
        // The identity is needed for any run at all, so one that cannot be trusted leads to a
        // refusal. The state and the other records can be ignored, so their rows go ahead with a
        // warning.
        QTest::newRow("a FIFO at the identity")
            << Tamper::FifoAtIdentity << true << Counts(6, 0) << QString();
        QTest::newRow("a FIFO at the state")
            << Tamper::FifoAtState << false << none << QStringLiteral("not a regular file");
        QTest::newRow("a FIFO at the emptying note")
            << Tamper::FifoAtEmptyingNote << false << none << QStringLiteral("not a regular file");
        QTest::newRow("a FIFO at an art record")
            << Tamper::FifoAtArtRecord << false << none << QStringLiteral("not a regular file");
        QTest::newRow("the state linked to /dev/zero")
            << Tamper::StateLinkedToZero << false << none << QStringLiteral("it is a link");
        // The forged line ends as one failure. The user's file must come through unchanged, and
        // the run after this one must no longer fail over it.
        QTest::newRow("the state claiming the user's file")
            << Tamper::StateClaimsUsersFile << false << Counts{0, 0, 0, 0, 3, 1} << QString();
        QTest::newRow("another user's state")
            << Tamper::StateOfAnotherUser << false << none << QStringLiteral("belongs to another user");
        QTest::newRow("another user's identity")
            << Tamper::IdentityOfAnotherUser << true << Counts(6, 0) << QString();
        QTest::newRow("a state others may write")
            << Tamper::StateWritableByOthers << false << none << QStringLiteral("others may write it");
        // DEST is emptied for this row, so all three files are converted anew. An identity file
        // without content is treated as a first run that did not get far, not as a reason to
        // refuse.
        QTest::newRow("an empty identity left by a stopped first run")
            << Tamper::EmptyIdentity << false << Counts{3, 0, 0, 0, 0, 0} << QString();
        QTest::newRow("DEST in the source through a bind mount")
            << Tamper::DestThroughBindMount << true << Counts(6, 0) << QString();
    }

    // Plants the row's trap, records everything outside DEST, and checks that the run left all of
    // that alone, kept the user's own MP3 and gave the expected warning or refusal.
    void distrustsWhatOthersLeftInTheCopy()
    {
        QFETCH(Tamper, tamper);
        QFETCH(bool, refused);
        QFETCH(Counts, counts);
        QFETCH(QString, warning);

        MirrorSettings settings;
        const QString root = makeMirroredLibrary(settings);
        QVERIFY(!root.isEmpty());
        const QString dest = root + QStringLiteral("/DEST/");
        // Forged records carry the real identity, so they cannot be dismissed merely as belonging
        // to another copy.
        const QString copyId = QString::fromLatin1(readFile(dest + QStringLiteral(".quenby-copy")).trimmed());
        // Beside the source, and outside DEST: the user's own, private file and an empty folder.
        QVERIFY(writeFile(root + QStringLiteral("/Music/Artist/secret"), "private"));
        QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/Music/Artist/secret")).constData(), 0600) ==
                0);
        // An empty folder is the tempting target here, because clearing emptied folders is the one
        // thing that could remove it without an error.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/outside-empty")));
        // Any file at the path has to go first, as mkfifo fails on a name that exists. Opening a
        // FIFO for reading blocks until there is a writer, and none ever comes here, so a run that
        // opened it carelessly would hang.
        const auto fifoAt = [](const QString& path) {
            QFile::remove(path);
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        };
        // Giving a file away needs root. Without it the lambda returns false and the caller skips
        // the row.
        const auto chownToNobody = [](const QString& path) {
            if (::geteuid() != 0)
                return false;
            return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
        };
        QByteArray unmount;
        const auto unmountAtEnd = qScopeGuard([&] {
            if (!unmount.isEmpty())
                ::umount(unmount.constData());
        });
        const QString artRecord = dest + Album + QStringLiteral(".quenby-copies");
        switch (tamper) {
        // Both cases start from a genuine record, so a real run first copies one picture. After
        // that one case replaces the record with a FIFO, and the other adds lines to it.
        case Tamper::ArtRecordLeadsOut:
        case Tamper::FifoAtArtRecord: {
            settings.copyArt = true;
            QVERIFY(writeFile(root + u'/' + Album + QStringLiteral("cover.jpg"), picture(40, 40, "jpeg")));
            QVERIFY(runMirror(settings).picturesCopied == 1);
            if (tamper == Tamper::FifoAtArtRecord) {
                QVERIFY(fifoAt(artRecord));
                break;
            }
            // The invented lines follow the genuine ones, so the record as a whole still looks
            // like Quenby's. Counted from DEST/Music/Artist/Album, "../../../../outside-empty"
            // climbs through Artist, Music and DEST to the test's root and names the empty folder
            // there.
            QByteArray record = readFile(artRecord);
            for (const char* name :
                 {"../../secret", "../../../../outside-empty", "../../../../../../etc/hostname"})
                record += QByteArray(name) + "\t0\t\t7\t0\t7\t0\toriginal\n";
            QVERIFY(writeFile(artRecord, record));
            break;
        }
        case Tamper::EmptyingNoteLeadsOut:
            // The first line is the true identity, so the note counts as this copy's. Both
            // "../outside-empty" and "Music/../../outside-empty" lead from DEST to the folder
            // beside it, so a check that looked only at the start of a path would miss the second.
            QVERIFY(
                writeFile(dest + QStringLiteral(".quenby-emptying"),
                          copyId.toLatin1() + "\n../outside-empty\nMusic/../../outside-empty\n..\n/tmp\n"));
            break;
        case Tamper::FifoAtIdentity:
            QVERIFY(fifoAt(dest + QStringLiteral(".quenby-copy")));
            break;
        case Tamper::FifoAtState:
            QVERIFY(fifoAt(dest + QStringLiteral(".quenby-state")));
            break;
        case Tamper::FifoAtEmptyingNote:
            QVERIFY(fifoAt(dest + QStringLiteral(".quenby-emptying")));
            break;
        case Tamper::StateLinkedToZero:
            // The old state is removed first because a link cannot be made over an existing name.
            // Reading /dev/zero never reaches an end, so following the link would fill memory.
            QVERIFY(QFile::remove(dest + QStringLiteral(".quenby-state")));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dest + QStringLiteral(".quenby-state")));
            break;
        case Tamper::StateClaimsUsersFile: {
            // What another program could have made the state say: the user's mine.mp3, unchanged
            // since, is an MP3 of this copy whose source is gone.
            const QString mine = dest + Album + QStringLiteral("mine.mp3");
            // The identity comes from the real file, so the forged line also agrees with its
            // present state and cannot be dismissed as out of date.
            FileIdentity identity;
            QVERIFY(fileIdentity(mine, false, identity));
            // Written in the state's own form: a letter, then fields separated by tabs. They are
            // percent-encoded so that a tab or newline inside a name cannot break the line, with
            // "/" and ":" left readable.
            QByteArray line = "M";
            for (const QString& field :
                 {mine, identityKey(identity), copyId, Album + QStringLiteral("mine.mp3"),
                  Album + QStringLiteral("gone.flac"), QStringLiteral("0"), QStringLiteral("0"),
                  mirrorSettingsKey(settings), QStringLiteral("0")})
                line += '\t' + field.toUtf8().toPercentEncoding("/:");
            // Added to the genuine state, so the true entries are still there and the three real
            // MP3s count as unchanged.
            QVERIFY(writeFile(dest + QStringLiteral(".quenby-state"),
                              readFile(dest + QStringLiteral(".quenby-state")) + line + '\n'));
            break;
        }
        case Tamper::StateOfAnotherUser:
            if (!chownToNobody(dest + QStringLiteral(".quenby-state")))
                QSKIP("needs root to give a file to another user");
            break;
        case Tamper::IdentityOfAnotherUser:
            if (!chownToNobody(dest + QStringLiteral(".quenby-copy")))
                QSKIP("needs root to give a file to another user");
            break;
        case Tamper::StateWritableByOthers:
            // The content stays exactly as Quenby wrote it. Only the permissions change, so the
            // warning must come from them.
            QVERIFY(::chmod(QFile::encodeName(dest + QStringLiteral(".quenby-state")).constData(), 0666) ==
                    0);
            break;
        case Tamper::EmptyIdentity:
            // Leaves DEST with nothing but an empty identity file, which also removes the user's
            // mine.mp3. The comparison of that file further down leaves this row out.
            QVERIFY(QDir(dest).removeRecursively() && QDir().mkpath(dest));
            QVERIFY(writeFile(dest + QStringLiteral(".quenby-copy"), ""));
            break;
        case Tamper::DestThroughBindMount: {
            // Mounts the source a second time at another path, so DEST below it lies inside the
            // source although the two paths share nothing that shows it.
            const QByteArray through = QFile::encodeName(root + QStringLiteral("/through"));
            QVERIFY(QDir().mkpath(QString::fromUtf8(through)));
            if (::mount(QFile::encodeName(root + QStringLiteral("/Music")).constData(), through.constData(),
                        nullptr, MS_BIND, nullptr) != 0)
                QSKIP("a folder cannot be bound here (needs root)");
            unmount = through;
            settings.destination = root + QStringLiteral("/through/DEST");
            break;
        }
        }

        // Taken after the trap is set and before the run, so the map holds the trap's own changes
        // and any difference later comes from the run.
        const QHash<QString, QByteArray> outside = filesOutside(root, dest);
        const QByteArray mine = readFile(dest + Album + QStringLiteral("mine.mp3"));
        const RunOutcome run = runMirror(settings);
        QCOMPARE(!run.refusal.isEmpty(), refused);
        QVERIFY2(run.counts == counts, qPrintable(run.failures.join(u'\n')));
        if (!warning.isEmpty())
            QVERIFY2(run.warnings.join(u'\n').contains(warning), qPrintable(run.warnings.join(u'\n')));
        QCOMPARE(filesOutside(root, dest), outside);
        if (tamper != Tamper::EmptyIdentity)
            QCOMPARE(readFile(dest + Album + QStringLiteral("mine.mp3")), mine);
        // A refused run has changed nothing, so running again would only repeat the refusal.
        if (refused)
            return;
        const RunOutcome again = runMirror(settings);
        // The same tally is demanded in all remaining rows, including the one that failed over a
        // forged line and the one that converted everything anew.
        QVERIFY2(again.counts == (Counts{0, 0, 0, 0, 3, 0}), qPrintable(again.failures.join(u'\n')));
        QCOMPARE(again.picturesCopied + again.picturesRemoved, 0);
        // A record that is not rewritten is ignored again, and said again.
        QVERIFY2(again.warnings.isEmpty() || tamper == Tamper::StateOfAnotherUser ||
                     tamper == Tamper::ArtRecordLeadsOut,
                 qPrintable(again.warnings.join(u'\n')));
    }

    // Album figures a run took on are finished by the next run, however the run ended: here it is
    // stopped once the first album is encoded, before any album was tagged, and the next run
    // only encodes the rest; both albums get their figures, and the run after has nothing to do.
    void finishesTheAlbumsOfAStoppedRun()
    {
        // Two albums of two tracks each. The order in which they are encoded matters, since the
        // stop has to fall after A is complete and while B is half done.
        const QString root = FDir.filePath(QStringLiteral("stopped-albums"));
        for (const char* album : {"A", "B"})
            for (const char* track : {"1", "2"}) {
                const QString path =
                    root +
                    QStringLiteral("/Music/%1/%2.flac").arg(QLatin1String(album), QLatin1String(track));
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                // B/2 long enough that the stop comes while it is encoded.
                const double seconds = QByteArray(album) + track == "B2"
                                           ? 20.0
                                           : 1.0 + QString::fromLatin1(track).toDouble() / 2;
                // Half the track number is added to one second, which gives 1.5 seconds for the
                // first tracks and 2 for A/2. B/2 is given 20 seconds, so encoding it takes far
                // longer than the others.
                QVERIFY(writeTestFlac(path, {.seconds = seconds}));
                // The album tag is what makes the two tracks of a folder one album for the
                // loudness figures.
                QVERIFY(setComment(path, "ALBUM", album));
            }
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.loudness.replayGain = true;

        // One file at a time, stopped once the first of B is encoded: it waits for the second,
        // which never ends, and is published without the album's figures.
        runMirror(settings, false, [](MirrorRunner& runner) {
            // The signal carries an index into the runner's encodings, from which the target's
            // name is read. Cancelling by name and not by number keeps the stop in the right place
            // if the list changes.
            QObject::connect(&runner, &MirrorRunner::fileStarted, [&runner](int index) {
                if (runner.encodings().at(index).target.endsWith(QStringLiteral("/B/2.mp3")))
                    runner.cancel();
            });
        });
        const QString dest = settings.destination + QStringLiteral("/Music/");
        // These three checks confirm that the stop came where it was meant to. If B/2 had been
        // finished, the next run would have nothing to show.
        QVERIFY(QFileInfo::exists(dest + QStringLiteral("A/2.mp3")));
        QVERIFY(QFileInfo::exists(dest + QStringLiteral("B/1.mp3")));
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("B/2.mp3")));

        const RunOutcome next = runMirror(settings);
        // Only the conversions are counted next. How many of the other MP3s are re-tagged with
        // their album's figures is left open, and the loop below checks the result in the files
        // themselves.
        QVERIFY2(next.failures.isEmpty(), qPrintable(next.failures.join(u'\n')));
        QCOMPARE(next.counts[0], 1); // B/2, encoded
        for (const char* mp3 : {"A/1.mp3", "A/2.mp3", "B/1.mp3", "B/2.mp3"}) {
            bool albumGain = false;
            for (const auto& [description, value] : readMp3UserText(dest + QLatin1String(mp3)))
                albumGain = albumGain || description == QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
            QVERIFY2(albumGain, mp3);
        }
        // The note of albums still to be finished must be gone once they are, or later runs would
        // take them on again.
        QVERIFY(!QFileInfo::exists(settings.destination + QStringLiteral("/.quenby-albums")));
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 4, 0}));
    }

    // Each MP3 an encoding makes is written once, with its album's figures: the files it was
    // published as are the files that stay; a file of no album gets its track figures alone.
    void writesEachEncodedMp3Once()
    {
        const QString root = FDir.filePath(QStringLiteral("written-once"));
        // Two tracks of one album and one without an album, so that both kinds of figures are
        // covered in a single run.
        const QStringList sources = {QStringLiteral("Album/1.flac"), QStringLiteral("Album/2.flac"),
                                     QStringLiteral("Single/1.flac")};
        for (const QString& source : sources) {
            const QString path = root + QStringLiteral("/Music/") + source;
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(writeTestFlac(path, {.seconds = 1.0}));
            // Single/1.flac gets no ALBUM field, which is what makes it a file of no album.
            if (source.startsWith(QStringLiteral("Album")))
                QVERIFY(setComment(path, "ALBUM", "Album"));
        }
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.loudness.replayGain = true;
        // Maps each target to its inode number at the moment it was reported as finished. A file
        // rewritten by replacing it gets another inode, which a comparison of content alone could
        // not show.
        QHash<QString, ino_t> published;
        const RunOutcome first = runMirror(settings, false, [&published](MirrorRunner& runner) {
            QObject::connect(
                &runner, &MirrorRunner::itemFinished,
                [&published](const MirrorItem& item, bool done, const QString&, const QStringList&) {
                    struct stat status
                    {
                    };
                    // Items that failed have no file to look at. The count of three checked below
                    // ensures that none was left out of the comparison.
                    if (done && ::stat(QFile::encodeName(item.target).constData(), &status) == 0)
                        published.insert(item.target, status.st_ino);
                });
        });
        QVERIFY2(first.failures.isEmpty(), qPrintable(first.failures.join(u'\n')));
        QCOMPARE(first.counts, (Counts{3, 0, 0, 0, 0, 0}));
        QCOMPARE(published.size(), 3);
        for (auto mp3 = published.cbegin(); mp3 != published.cend(); ++mp3) {
            struct stat status
            {
            };
            QCOMPARE(::stat(QFile::encodeName(mp3.key()).constData(), &status), 0);
            // The same inode after the run means that the published file was not replaced later,
            // for example to add the album's figures.
            QVERIFY2(status.st_ino == mp3.value(),
                     qPrintable(mp3.key() + QStringLiteral(" was written again")));
            bool albumGain = false;
            for (const auto& [description, value] : readMp3UserText(mp3.key()))
                albumGain = albumGain || description == QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
            // The album figure has to be present for the two album tracks and absent for the
            // single one, so the check compares two truth values and covers both.
            QVERIFY2(albumGain == mp3.key().contains(QStringLiteral("/Album/")), qPrintable(mp3.key()));
        }
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 3, 0}));
    }

    // What only renames the copy's MP3s moves them, never encodes them: a new name rule, and a
    // library folder renamed (its old folder in the copy then goes). A restore that gives the
    // FLAC files new times alone changes nothing.
    void movesWhatOnlyChangedItsName()
    {
        // The four files have different lengths, so each source can be recognised by its audio
        // when names change.
        const QString root = FDir.filePath(QStringLiteral("renames"));
        const QString album = root + QStringLiteral("/Music/Artist/Album/");
        QVERIFY(QDir().mkpath(album));
        QVERIFY(writeTestFlac(album + QStringLiteral("01 Why?.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(album + QStringLiteral("02.flac"), {.seconds = 0.15}));
        // Both want "03 a_.mp3" under the new rule: the one whose name needed no fitting keeps it.
        QVERIFY(writeTestFlac(album + QStringLiteral("03 a?.flac"), {.seconds = 0.2}));
        QVERIFY(writeTestFlac(album + QStringLiteral("03 a_.flac"), {.seconds = 0.25}));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        QCOMPARE(runMirror(settings).counts, (Counts{4, 0, 0, 0, 0, 0}));

        // All modification times move a day ahead while audio and tags stay the same. The sources
        // have to be looked at again, and the result must still be four unchanged files.
        for (const QString& flac : QDir(album).entryList(QDir::Files)) {
            QFile file(album + flac);
            QVERIFY(
                file.open(QIODevice::ReadWrite) &&
                file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
        }
        RunOutcome run = runMirror(settings);
        QCOMPARE(run.counts, (Counts{0, 0, 0, 0, 4, 0}));

        const QString copied = settings.destination + QStringLiteral("/Music/Artist/Album/");
        // Kept to show that this MP3 is neither moved nor rewritten when its neighbour starts to
        // want the same name.
        const QByteArray keeper = readFile(copied + QStringLiteral("03 a_.mp3"));
        // Under the new rule "?" becomes "_". Two MP3s change their names, "01 Why?" to "01 Why_"
        // and "03 a?" to "03 a_ (2)", and the other two stay, hence two moved and two unchanged.
        settings.names.fit = settings.names.portable = true;
        run = runMirror(settings);
        QVERIFY2(run.counts == (Counts{0, 0, 2, 0, 2, 0}), qPrintable(run.failures.join(u'\n')));
        // In the sorted listing "03 a_ (2).mp3" comes before "03 a_.mp3", because a space sorts
        // before a full stop.
        const QStringList names{QStringLiteral("01 Why_.mp3"), QStringLiteral("02.mp3"),
                                QStringLiteral("03 a_ (2).mp3"), QStringLiteral("03 a_.mp3")};
        QCOMPARE(listing(copied), names);
        QCOMPARE(readFile(copied + QStringLiteral("03 a_.mp3")), keeper);

        // The name of the source folder is part of each path in the copy, so all four MP3s have to
        // move although nothing inside the library changed.
        QVERIFY(QDir().rename(root + QStringLiteral("/Music"), root + QStringLiteral("/Library")));
        settings.sourceFolders = {root + QStringLiteral("/Library")};
        run = runMirror(settings);
        QVERIFY2(run.counts == (Counts{0, 0, 4, 0, 0, 0}), qPrintable(run.failures.join(u'\n')));
        // The complete content of DEST after the rename. No entry starts with "Music/", which is
        // how the test shows that the emptied old folders are gone.
        QStringList expected{QStringLiteral(".quenby-copy"), QStringLiteral(".quenby-state"),
                             QStringLiteral("Library/"), QStringLiteral("Library/Artist/"),
                             QStringLiteral("Library/Artist/Album/")};
        for (const QString& name : names)
            expected.append(QStringLiteral("Library/Artist/Album/") + name);
        QCOMPARE(listing(settings.destination), expected);
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 4, 0}));
    }

    // A source folder given with a trailing "/" is mirrored for its contents, at the top of DEST.
    // Switching a copy to that layout moves every MP3, encoding none, and leaves nothing of the
    // old one: not its folders, its copied pictures or the records of them. Switching back moves
    // every MP3 too.
    void movesTheCopyWhenItsLayoutChanges()
    {
        const QString root = FDir.filePath(QStringLiteral("layouts"));
        const QString music = root + QStringLiteral("/Music/");
        QVERIFY(QDir().mkpath(music + QStringLiteral("Artist/Album")));
        QVERIFY(writeTestFlac(music + QStringLiteral("top.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/01.flac"), {.seconds = 0.15}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Artist/Album/02.flac"), {.seconds = 0.2}));
        QVERIFY(writeFile(music + QStringLiteral("Artist/Album/cover.jpg"), picture(40, 40, "jpeg")));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.copyArt = true;
        RunOutcome run = runMirror(settings);
        QVERIFY2(run.counts == (Counts{3, 0, 0, 0, 0, 0}), qPrintable(run.failures.join(u'\n')));
        // Gives the audio frames of the three MP3s below a prefix, as hex text that a failed
        // comparison can print. Since only the frames are taken, the marks may change with each
        // move.
        const auto frames = [&](const QString& prefix) {
            QStringList found;
            for (const char* mp3 : {"top.mp3", "Artist/Album/01.mp3", "Artist/Album/02.mp3"})
                found.append(QString::fromLatin1(
                    audioFrames(readFile(settings.destination + prefix + QLatin1String(mp3))).toHex()));
            return found;
        };
        const QStringList encoded = frames(QStringLiteral("/Music/"));
        // The complete listing in the new layout, including the picture and its record at their
        // new place. Anything left below "Music/" would make the comparison fail.
        const QStringList atTheTop{QStringLiteral(".quenby-copy"),
                                   QStringLiteral(".quenby-state"),
                                   QStringLiteral("Artist/"),
                                   QStringLiteral("Artist/Album/"),
                                   QStringLiteral("Artist/Album/.quenby-copies"),
                                   QStringLiteral("Artist/Album/01.mp3"),
                                   QStringLiteral("Artist/Album/02.mp3"),
                                   QStringLiteral("Artist/Album/cover.jpg"),
                                   QStringLiteral("top.mp3")};

        // Both spellings mean the contents of the folder. Each round switches to that layout and
        // back again, and the frames must equal those of the very first run each time, so nothing
        // was encoded on the way.
        for (const QString& spelling : {QStringLiteral("/Music/"), QStringLiteral("/Music/.")}) {
            settings.sourceFolders = {root + spelling};
            run = runMirror(settings);
            QVERIFY2(run.counts == (Counts{0, 0, 3, 0, 0, 0}), qPrintable(run.failures.join(u'\n')));
            QCOMPARE(listing(settings.destination), atTheTop);
            QCOMPARE(frames(QStringLiteral("/")), encoded);
            // The mark has to follow the layout too: the source is now recorded without "Music/"
            // in front.
            QCOMPARE(readMp3Mark(settings.destination + QStringLiteral("/Artist/Album/01.mp3")).source,
                     QStringLiteral("Artist/Album/01.flac"));
            QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 3, 0}));
            settings.sourceFolders = {root + QStringLiteral("/Music")};
            run = runMirror(settings);
            QVERIFY2(run.counts == (Counts{0, 0, 3, 0, 0, 0}), qPrintable(run.failures.join(u'\n')));
            QCOMPARE(frames(QStringLiteral("/Music/")), encoded);
            // Back below the name, the MP3s move as from a renamed library folder, whose copied
            // pictures stay where they were.
            QCOMPARE(
                listing(settings.destination).filter(QStringLiteral(".mp3")),
                (QStringList{QStringLiteral("Music/Artist/Album/01.mp3"),
                             QStringLiteral("Music/Artist/Album/02.mp3"), QStringLiteral("Music/top.mp3")}));
            // The picture and its record are still in the top layout's folder after the switch
            // back. They are cleared so that the next round does not start with leftovers of this
            // one.
            QVERIFY(QDir(settings.destination + QStringLiteral("/Artist")).removeRecursively());
        }

        // For its contents, DEST's top is the folder's: an MP3 it made there goes with its source,
        // and so does the folder that leaves empty.
        settings.sourceFolders = {root + QStringLiteral("/Music/")};
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 3, 0, 0, 0}));
        // All three sources go, and a new one in another folder takes their place. The library is
        // therefore not empty, and the run has both removals and a conversion to do.
        QVERIFY(QFile::remove(music + QStringLiteral("top.flac")));
        QVERIFY(QFile::remove(music + QStringLiteral("Artist/Album/01.flac")));
        QVERIFY(QFile::remove(music + QStringLiteral("Artist/Album/02.flac")));
        QVERIFY(QDir().mkpath(music + QStringLiteral("Other")) &&
                writeTestFlac(music + QStringLiteral("Other/03.flac"), {.seconds = 0.25}));
        run = runMirror(settings);
        QVERIFY2(run.counts == (Counts{1, 0, 0, 3, 0, 0}), qPrintable(run.failures.join(u'\n')));
        // The Artist folder is gone with its picture and record, although the original cover.jpg
        // is still in the library: a folder without MP3s keeps no copied pictures.
        QCOMPARE(listing(settings.destination),
                 (QStringList{QStringLiteral(".quenby-copy"), QStringLiteral(".quenby-state"),
                              QStringLiteral("Other/"), QStringLiteral("Other/03.mp3")}));
    }

    // Two folders whose copies would put one name at the top of DEST are refused before anything
    // is written, as two folders of one name are.
    void refusesFoldersThatShareTheTop_data()
    {
        // The folders are given relative to the test's root, and the other column is the name on
        // which they collide. The refusal must quote that name so that the user can find it.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("shared");
        QTest::newRow("two for their contents")
            << QStringList{QStringLiteral("A/"), QStringLiteral("B/")} << QStringLiteral("x");
        // Here the name comes from two kinds of source: C/ has a folder x inside it, while B/x is
        // itself a folder mirrored under the name x.
        QTest::newRow("contents and a folder by name")
            << QStringList{QStringLiteral("C/"), QStringLiteral("B/x")} << QStringLiteral("x");
        // The collision is between files, and it is reported by the source's name, y.flac, not by
        // that of the MP3.
        QTest::newRow("two files at the top")
            << QStringList{QStringLiteral("D/"), QStringLiteral("E/.")} << QStringLiteral("y.flac");
        QTest::newRow("two by one name")
            << QStringList{QStringLiteral("A/x"), QStringLiteral("B/x")} << QStringLiteral("x");
    }

    void refusesFoldersThatShareTheTop()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, shared);
        // All rows use the same tree, so the loop writes only the files that an earlier row has
        // not already made.
        const QString root = FDir.filePath(QStringLiteral("shared-top"));
        for (const char* flac : {"A/x/y.flac", "B/x/y.flac", "C/x/z.flac", "D/y.flac", "E/y.flac"})
            QVERIFY(QDir().mkpath(QFileInfo(root + u'/' + QLatin1String(flac)).path()) &&
                    (QFileInfo::exists(root + u'/' + QLatin1String(flac)) ||
                     writeTestFlac(root + u'/' + QLatin1String(flac), {.seconds = 0.1})));
        MirrorSettings settings;
        for (const QString& folder : folders)
            settings.sourceFolders.append(root + u'/' + folder);
        settings.destination = root + QStringLiteral("/DEST");
        const RunOutcome run = runMirror(settings);
        QVERIFY2(run.refusal.contains(u'"' + shared + u'"'), qPrintable(run.refusal));
        // Nothing may be written before the refusal, not even the destination folder. runMirror
        // creates it only after a plan was accepted.
        QVERIFY(!QFileInfo::exists(settings.destination));
    }

    // With a gain applied, the copy stays level: a track of the album's loudness added encodes only
    // itself; a much louder one moves the album's gain, and the album is encoded again; without
    // the gain, its MP3s are encoded again without it. The next run has nothing to do each time.
    void keepsAnAppliedGainInStep()
    {
        // The tones differ in nothing but their file names, so they are equally loud and the
        // album's gain can be foreseen from any one of them.
        const QString root = FDir.filePath(QStringLiteral("levelled"));
        const QString album = root + QStringLiteral("/Music/Album/");
        QVERIFY(QDir().mkpath(album));
        for (const char* name : {"1.flac", "2.flac", "3.flac"})
            QVERIFY(writeTestFlac(album + QLatin1String(name), {.seconds = 1.0}) &&
                    setComment(album + QLatin1String(name), "ALBUM", "Album"));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.loudness.apply = GainMode::Album;
        const QString copied = settings.destination + QStringLiteral("/Music/Album/");
        // Reads the gain from the mark inside the MP3, as the text stored there. It is empty for
        // an MP3 encoded without one, which the end of the test relies on.
        const auto gainOf = [&](const char* mp3) {
            return readMp3Mark(copied + QLatin1String(mp3)).appliedGain;
        };

        QCOMPARE(runMirror(settings).counts, (Counts{3, 0, 0, 0, 0, 0}));
        const QString gain = gainOf("1.mp3");
        QVERIFY2(gain.toDouble() < -3.0, qPrintable(gain)); // a tone at half of full scale, brought down
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 3, 0}));

        // As loud as the rest: only itself.
        QVERIFY(writeTestFlac(album + QStringLiteral("4.flac"), {.seconds = 1.0}) &&
                setComment(album + QStringLiteral("4.flac"), "ALBUM", "Album"));
        // The fourth file is converted with the gain the album already had. If its arrival changed
        // that gain, the other three would be converted as well.
        QCOMPARE(runMirror(settings).counts, (Counts{1, 0, 0, 0, 3, 0}));
        QCOMPARE(gainOf("1.mp3"), gain);

        // A square wave near full scale, far louder: the album's gain falls, every MP3 follows.
        std::vector<std::int32_t> square;
        // Twenty frames at 29000, then twenty at -29000, so a full wave takes 40 frames. Both
        // channels get the same value, which gives 44100 * 2 = 88200 samples in all.
        for (int frame = 0; frame < 44100; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                square.push_back((frame / 20) % 2 == 0 ? 29000 : -29000);
        QVERIFY(writeTestFlac(album + QStringLiteral("5.flac"), {.samples = square}) &&
                setComment(album + QStringLiteral("5.flac"), "ALBUM", "Album"));
        RunOutcome run = runMirror(settings);
        // All five count as converted, the new file among them. A gain applied to the audio cannot
        // be corrected by re-tagging, so the other four have to be encoded again.
        QVERIFY2(run.counts == (Counts{5, 0, 0, 0, 0, 0}), qPrintable(run.failures.join(u'\n')));
        // The gain has to fall by more than GainStep, so a difference from rounding would not
        // pass. The next check makes sure that old and new MP3s were given the same gain.
        QVERIFY2(gainOf("1.mp3").toDouble() < gain.toDouble() - GainStep, qPrintable(gainOf("1.mp3")));
        QCOMPARE(gainOf("1.mp3"), gainOf("5.mp3"));
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 5, 0}));

        settings.loudness.apply = GainMode::None;
        // Taking the gain away is a change of the audio too, so all five are converted once more
        // and then carry no gain in their marks.
        QCOMPARE(runMirror(settings).counts, (Counts{5, 0, 0, 0, 0, 0}));
        QCOMPARE(gainOf("1.mp3"), QString());
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 5, 0}));
    }

    // A name that is not valid UTF-8 is recorded byte for byte: the next run knows its MP3.
    void namesThatAreNotUtf8()
    {
        // Covers the whole way of such a name: the scan, the conversion, the state kept between
        // runs and the removal when the source goes.
        const QString root = FDir.filePath(QStringLiteral("bytes"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Music")));
        // The byte E9 followed by a full stop is not valid UTF-8. The pair decodeFileName and
        // encodeFileName carries it through a QString and back unchanged, which Qt's own
        // conversion would not do.
        const QString flac = root + QStringLiteral("/Music/") + decodeFileName("caf\xe9.flac");
        QVERIFY(writeTestFlac(root + QStringLiteral("/Music/plain.flac"), {.seconds = 0.1}));
        QVERIFY(
            QFile::copy(root + QStringLiteral("/Music/plain.flac"), root + QStringLiteral("/Music/x.flac")));
        // The file is made under a plain name and renamed with the C function, because the real
        // name must reach the system as raw bytes.
        QVERIFY(::rename(QFile::encodeName(root + QStringLiteral("/Music/x.flac")).constData(),
                         encodeFileName(flac).constData()) == 0);
        // Qt removes the test folder by decoded names, which cannot name this file: it goes first.
        const auto removeFlac = qScopeGuard([&] { ::unlink(encodeFileName(flac).constData()); });
        bool gathered = false;
        // Checked separately before the mirror is run, so that a name lost by the scan is reported
        // as such and not as a wrong count later.
        for (const GatheredSource& source : gatherSources({root + QStringLiteral("/Music")}, true).sources)
            gathered = gathered || source.path == flac;
        QVERIFY2(gathered, "the folder scan must keep a name that is not UTF-8 byte for byte");
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        const RunOutcome first = runMirror(settings);
        QVERIFY2(first.counts == (Counts{2, 0, 0, 0, 0, 0}), qPrintable(first.failures.join(u'\n')));
        // From here on the MP3 is looked for with access() and raw bytes, since QFile would encode
        // the name differently and not find it.
        const QByteArray mp3 =
            encodeFileName(root + QStringLiteral("/DEST/Music/") + decodeFileName("caf\xe9.mp3"));
        QVERIFY(::access(mp3.constData(), F_OK) == 0);
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 0, 2, 0}));
        // With the source gone, its MP3 must be found again by its recorded name and removed,
        // while plain.mp3 is unchanged. The guard's later attempt to unlink the source then finds
        // nothing, which does no harm.
        QVERIFY(::unlink(encodeFileName(flac).constData()) == 0);
        QCOMPARE(runMirror(settings).counts, (Counts{0, 0, 0, 1, 1, 0}));
        QVERIFY(::access(mp3.constData(), F_OK) != 0);
    }

    // --copy-art on a copy's first run: the folders are new, the album's picture lies above its disc
    // folders, and the names vary in case and extension. A record copied elsewhere claims nothing.
    void copiesArtOnTheFirstRun()
    {
        const QString root = FDir.filePath(QStringLiteral("first-art"));
        const QString music = root + QStringLiteral("/Music/");
        const QString dest = root + QStringLiteral("/DEST/");
        for (const char* folder : {"Album/CD1", "Album/CD2", "Single"})
            QVERIFY(QDir().mkpath(music + QLatin1String(folder)));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/CD1/01.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/CD2/02.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Single/03.flac"), {.seconds = 0.1}));
        // Short texts stand in for pictures. They are copied byte for byte, so the test can
        // compare them directly.
        QVERIFY(writeFile(music + QStringLiteral("Album/Cover.JPG"), "album cover"));
        QVERIFY(writeFile(music + QStringLiteral("Single/folder.png"), "single folder"));
        QVERIFY(writeFile(music + QStringLiteral("Single/AlbumArt.jpeg"), "single albumart"));
        // The extension is right but the name is not one for a cover, so this file must not be
        // copied.
        QVERIFY(writeFile(music + QStringLiteral("Single/notes.jpg"), "not a cover"));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.copyArt = true;

        RunOutcome run = runMirror(settings);
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
        // The three are Cover.JPG, folder.png and AlbumArt.jpeg. The names differ in case and
        // extension, and the copies have to keep the spelling of the originals.
        QCOMPARE(run.picturesCopied, 3);
        // The album's picture and its record lie in Album, above the disc folders and beside no
        // MP3 at all. The folders CD1 and CD2 get no record of their own.
        QCOMPARE(listing(dest), (QStringList{
                                    QStringLiteral(".quenby-copy"),
                                    QStringLiteral(".quenby-state"),
                                    QStringLiteral("Music/"),
                                    QStringLiteral("Music/Album/"),
                                    QStringLiteral("Music/Album/.quenby-copies"),
                                    QStringLiteral("Music/Album/CD1/"),
                                    QStringLiteral("Music/Album/CD1/01.mp3"),
                                    QStringLiteral("Music/Album/CD2/"),
                                    QStringLiteral("Music/Album/CD2/02.mp3"),
                                    QStringLiteral("Music/Album/Cover.JPG"),
                                    QStringLiteral("Music/Single/"),
                                    QStringLiteral("Music/Single/.quenby-copies"),
                                    QStringLiteral("Music/Single/03.mp3"),
                                    QStringLiteral("Music/Single/AlbumArt.jpeg"),
                                    QStringLiteral("Music/Single/folder.png"),
                                }));
        QCOMPARE(readFile(dest + QStringLiteral("Music/Album/Cover.JPG")), QByteArray("album cover"));
        run = runMirror(settings);
        QCOMPARE(run.counts, (Counts{0, 0, 0, 0, 3, 0}));
        QCOMPARE(run.picturesCopied, 0);

        // The user's picture beside a record copied from another folder stays, and so does the
        // pictures' own record there.
        QVERIFY(QFile::copy(dest + QStringLiteral("Music/Single/.quenby-copies"),
                            dest + QStringLiteral("Music/Album/CD1/.quenby-copies")));
        QVERIFY(writeFile(dest + QStringLiteral("Music/Album/CD1/folder.png"), "the user's own"));
        run = runMirror(settings);
        QCOMPARE(run.picturesRemoved + run.picturesCopied + run.counts[5], 0);
        QCOMPARE(readFile(dest + QStringLiteral("Music/Album/CD1/folder.png")), QByteArray("the user's own"));
    }

    // Follows a folder picture through its whole life: copied, changed, edited by the user,
    // removed with the album, and removed again once pictures are no longer asked for. The user's
    // own folder.jpg stands in the way from the start and must outlast all of it.
    void keepsFolderPicturesInStep()
    {
        const QString root = FDir.filePath(QStringLiteral("art"));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString copy = root + QStringLiteral("/DEST/Music/Album/");
        QDir().mkpath(album);
        // The copy's folder exists before the first run, so that the user's picture can be there
        // first.
        QDir().mkpath(copy);
        QDir().mkpath(root + QStringLiteral("/Music/Other"));
        QVERIFY(writeTestFlac(album + QStringLiteral("01.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(root + QStringLiteral("/Music/Other/02.flac"), {.seconds = 0.2}));
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), "cover, first"));
        QVERIFY(writeFile(album + QStringLiteral("folder.jpg"), "folder"));
        QVERIFY(writeFile(copy + QStringLiteral("folder.jpg"), "the user's own folder picture"));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.copyArt = true;

        RunOutcome run = runMirror(settings);
        QCOMPARE(run.picturesCopied, 1);
        QCOMPARE(run.counts[5], 1); // the user's folder.jpg stands where the copy would go
        QCOMPARE(readFile(copy + QStringLiteral("cover.jpg")), QByteArray("cover, first"));
        QCOMPARE(readFile(copy + QStringLiteral("folder.jpg")), QByteArray("the user's own folder picture"));

        QCOMPARE(runMirror(settings).picturesCopied, 0);
        // The new text is longer, so the change shows in the file's size even if both writes fall
        // within the same clock tick.
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), "cover, second and longer"));
        QCOMPARE(runMirror(settings).picturesCopied, 1);
        QCOMPARE(readFile(copy + QStringLiteral("cover.jpg")), QByteArray("cover, second and longer"));

        // A copy the user replaced is theirs: a later change of the original does not overwrite it.
        QVERIFY(writeFile(copy + QStringLiteral("cover.jpg"), "the user's edit"));
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), "cover, third"));
        run = runMirror(settings);
        // The copy no longer matches what Quenby wrote, so the third version of the original is
        // not copied over it.
        QCOMPARE(run.picturesCopied, 0);
        QCOMPARE(readFile(copy + QStringLiteral("cover.jpg")), QByteArray("the user's edit"));
        // Puts back exactly the bytes Quenby last wrote. The file then agrees with its record
        // again and counts as Quenby's copy, which the removal below needs.
        QVERIFY(writeFile(copy + QStringLiteral("cover.jpg"), "cover, second and longer"));

        // The album gone: its MP3 and Quenby's copy go; the user's picture and its folder stay.
        QVERIFY(QDir(album).removeRecursively());
        run = runMirror(settings);
        QCOMPARE(run.counts[3], 1);
        QCOMPARE(run.picturesRemoved, 1);
        // Only the user's picture is left, so the MP3, the copied cover.jpg and the record have
        // all gone. The folder stays because it is not empty.
        QCOMPARE(listing(copy), QStringList{QStringLiteral("folder.jpg")});

        // Without the user's picture the folder empties and goes.
        QVERIFY(QDir().mkpath(album));
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), "cover"));
        QVERIFY(writeTestFlac(album + QStringLiteral("01.flac"), {.seconds = 0.1}));
        QVERIFY(QFile::remove(copy + QStringLiteral("folder.jpg")));
        QCOMPARE(runMirror(settings).picturesCopied, 1);
        // Gone without --copy-art: the pictures still go with the folder's last MP3.
        QVERIFY(QDir(album).removeRecursively());
        // Turning the option off stops new copies, but those already made are still known from
        // their record and have to go when the album does.
        settings.copyArt = false;
        QCOMPARE(runMirror(settings).picturesRemoved, 1);
        QVERIFY(!QFileInfo::exists(copy));
    }

    // With a cover size, a folder picture larger than that is copied as a smaller baseline JPEG
    // under its own name and one that fits byte for byte; a re-run has nothing to do until the
    // cover size changes. Records of copies made before sizes were recorded stay valid.
    void fitsFolderPicturesToTheCoverSize()
    {
        const QString root = FDir.filePath(QStringLiteral("fit-art"));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString copy = root + QStringLiteral("/DEST/Music/Album/");
        QVERIFY(QDir().mkpath(album));
        QVERIFY(writeTestFlac(album + QStringLiteral("01.flac"), {.seconds = 0.1}));
        // Kept in memory, because the copy of this picture is compared with these exact bytes as
        // long as it fits.
        const QByteArray small = picture(200, 200, "png");
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), picture(1200, 900, "jpeg", true)));
        QVERIFY(writeFile(album + QStringLiteral("front.png"), picture(1000, 1000, "png")));
        QVERIFY(writeFile(album + QStringLiteral("folder.png"), small));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.copyArt = true;
        settings.tagging.coverSize = 500;

        RunOutcome run = runMirror(settings);
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
        QCOMPARE(run.picturesCopied, 3);
        // The longer side sets the scale: 1200x900 at 500 becomes 500 by 900 * 500 / 1200 = 375.
        // The square front.png becomes 500x500, and as a JPEG although its name still ends in png.
        QCOMPARE(pictureKind(copy + QStringLiteral("cover.jpg")), QStringLiteral("jpeg 500x375"));
        QCOMPARE(pictureKind(copy + QStringLiteral("front.png")), QStringLiteral("jpeg 500x500"));
        QCOMPARE(readFile(copy + QStringLiteral("folder.png")), small);
        run = runMirror(settings);
        QCOMPARE(run.counts, (Counts{0, 0, 0, 0, 1, 0}));
        QCOMPARE(run.picturesCopied, 0);

        // Another size copies again, but an original that fit a size fits any larger one, or none.
        settings.tagging.coverSize = 300;
        run = runMirror(settings);
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
        // All three are copied again, folder.png included. At 200x200 it also fits into 300, but
        // that it fitted 500 says nothing about a smaller limit, so it has to be looked at once
        // more.
        QCOMPARE(run.picturesCopied, 3);
        QCOMPARE(pictureKind(copy + QStringLiteral("cover.jpg")), QStringLiteral("jpeg 300x225"));
        QCOMPARE(readFile(copy + QStringLiteral("folder.png")), small);
        settings.tagging.coverSize = 0;
        // With no limit only cover.jpg and front.png are copied anew, since their copies had been
        // made smaller. The copy of folder.png is already the original's bytes.
        QCOMPARE(runMirror(settings).picturesCopied, 2);
        QCOMPARE(readFile(copy + QStringLiteral("front.png")), readFile(album + QStringLiteral("front.png")));
        settings.tagging.coverSize = 150;
        // Now 150 is below the 200 pixels of folder.png too, so all three are made smaller. For
        // the same reason the step back to no limit below copies all three again.
        QCOMPARE(runMirror(settings).picturesCopied, 3);
        QCOMPARE(pictureKind(copy + QStringLiteral("folder.png")), QStringLiteral("jpeg 150x150"));
        settings.tagging.coverSize = 0;
        QCOMPARE(runMirror(settings).picturesCopied, 3);

        // A record of the former kind: name, digests, the original's size and time.
        QByteArrayList lines = readFile(copy + QStringLiteral(".quenby-copies")).split('\n');
        // Starts at 1 because the first line of the record is not an entry. Keeping the first five
        // fields drops what was added later, and the empty piece after the last newline stays
        // empty.
        for (qsizetype at = 1; at < lines.size(); ++at)
            lines[at] = lines[at].split('\t').mid(0, 5).join('\t');
        QVERIFY(writeFile(copy + QStringLiteral(".quenby-copies"), lines.join('\n')));
        run = runMirror(settings);
        // The shortened lines must still be accepted. If they were not, the pictures would be
        // copied again or reported as files standing in the way.
        QCOMPARE(run.picturesCopied + run.counts[5], 0);
    }

    // The lossy files beside the FLAC files, copied as they are and kept in step: x.mp3 and the
    // MP3 of x.flac both want "x.mp3", and the copy is the one numbered.
    void keepsLossyCopiesInStep_data()
    {
        // As in the main test, a row gives a change, the tally and the difference in DEST. The
        // listing is taken before the change here, so the delta also has to name files that the
        // test itself puts into DEST.
        QTest::addColumn<LossyChange>("change");
        QTest::addColumn<QList<int>>("counts"); // copied, removed, failed
        QTest::addColumn<QStringList>("delta"); // DEST entries gone ("-") and new ("+")
        // DEST file -> its content after the run: "source:<library file>" or the bytes themselves.
        QTest::addColumn<QStringList>("contents");
        // The MP3 made from x.flac keeps the plain name, so the copy of x.mp3 gets the number.
        const QString x2 = QStringLiteral("Music/Album/x (2).mp3");
        QTest::newRow("nothing changed") << LossyChange::Nothing << QList<int>{0, 0, 0} << QStringList()
                                         << QStringList{x2 + QStringLiteral("=source:Album/x.mp3")};
        QTest::newRow("changed") << LossyChange::ChangeSource << QList<int>{1, 0, 0} << QStringList()
                                 << QStringList{QStringLiteral("Music/Album/a.m4a=source:Album/a.m4a")};
        QTest::newRow("removed") << LossyChange::RemoveSource << QList<int>{0, 1, 0}
                                 << QStringList{QStringLiteral("-Music/Album/b.ogg")} << QStringList();
        // A moved lossy file counts as one copy and one removal, unlike a moved FLAC file, whose
        // MP3 is moved. Its new folder gets a record of its own.
        QTest::newRow("moved") << LossyChange::MoveSource << QList<int>{1, 1, 0}
                               << QStringList{QStringLiteral("-Music/Album/c.opus"),
                                              QStringLiteral("+Music/Other/.quenby-copies"),
                                              QStringLiteral("+Music/Other/c.opus")}
                               << QStringList{QStringLiteral("Music/Other/c.opus=source:Other/c.opus")};
        QTest::newRow("renamed") << LossyChange::RenameSource << QList<int>{1, 1, 0}
                                 << QStringList{QStringLiteral("-Music/Album/c.opus"),
                                                QStringLiteral("+Music/Album/d.opus")}
                                 << QStringList{QStringLiteral("Music/Album/d.opus=source:Album/d.opus")};
        QTest::newRow("user's edit, then a change")
            << LossyChange::UserEditedCopy << QList<int>{0, 0, 1} << QStringList()
            << QStringList{QStringLiteral("Music/Album/a.m4a=the user's edit")};
        // Nothing is counted: the original is gone, but the copy has been changed since, so it is
        // left to the user and not removed.
        QTest::newRow("user's edit, then gone")
            << LossyChange::UserEditedGone << QList<int>{0, 0, 0} << QStringList()
            << QStringList{QStringLiteral("Music/Album/b.ogg=the user's edit")};
        // The "+" entry is the user's file, not one the run made. The run fails to copy e.oga and
        // leaves the bytes that are there.
        QTest::newRow("user's file at the name")
            << LossyChange::UserFileAtName << QList<int>{0, 0, 1}
            << QStringList{QStringLiteral("+Music/Album/e.oga")}
            << QStringList{QStringLiteral("Music/Album/e.oga=the user's own")};
        // Lossy files outside the chosen formats are treated like originals that went, so all four
        // copies are removed, and with the last of them the folder's record.
        QTest::newRow("--only-flac") << LossyChange::OnlyFlac << QList<int>{0, 4, 0}
                                     << QStringList{QStringLiteral("-Music/Album/.quenby-copies"),
                                                    QStringLiteral("-Music/Album/a.m4a"),
                                                    QStringLiteral("-Music/Album/b.ogg"),
                                                    QStringLiteral("-Music/Album/c.opus"), u'-' + x2}
                                     << QStringList();
        QTest::newRow("excluded") << LossyChange::Excluded << QList<int>{0, 1, 0}
                                  << QStringList{QStringLiteral("-Music/Album/c.opus")} << QStringList();
        // Without the record the four copies are made again under the same names. The delta is
        // empty because the record comes back as well.
        QTest::newRow("record lost") << LossyChange::RecordLost << QList<int>{4, 0, 0} << QStringList()
                                     << QStringList{x2 + QStringLiteral("=source:Album/x.mp3")};
        QTest::newRow("record of the pictures' days")
            << LossyChange::LegacyRecord << QList<int>{0, 0, 0} << QStringList() << QStringList();
        QTest::newRow("record claims the user's file")
            << LossyChange::RecordClaimsUsers << QList<int>{0, 0, 0}
            << QStringList{QStringLiteral("+Music/Album/mine.opus")}
            << QStringList{QStringLiteral("Music/Album/mine.opus=the user's own")};
    }

    // Mirrors two FLAC files and four lossy ones, applies the row's change and checks the tally,
    // the complete listing of DEST and the named contents. A last run must copy and remove
    // nothing.
    void keepsLossyCopiesInStep()
    {
        QFETCH(LossyChange, change);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, delta);
        QFETCH(QStringList, contents);
        const QString root = FDir.filePath(QStringLiteral("lossy%1").arg(++FRow));
        const QString music = root + QStringLiteral("/Music/");
        const QString copy = root + QStringLiteral("/DEST/Music/Album/");
        QDir().mkpath(music + QStringLiteral("Album"));
        QDir().mkpath(music + QStringLiteral("Other"));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/x.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Other/02.flac"), {.seconds = 0.1}));
        // Each file's body is its own name, so no two have the same content and a copy made from
        // the wrong original would be noticed.
        for (const QString& name : {QStringLiteral("x.mp3"), QStringLiteral("a.m4a"), QStringLiteral("b.ogg"),
                                    QStringLiteral("c.opus")})
            QVERIFY(writeFile(music + QStringLiteral("Album/") + name, lossyBytes(name, name.toUtf8())));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        RunOutcome run = runMirror(settings);
        QCOMPARE(run.counts, (Counts{2, 0, 0, 0, 0, 0}));
        QCOMPARE(run.audioCopied, 4);
        QCOMPARE(readFile(copy + QStringLiteral("x (2).mp3")),
                 readFile(music + QStringLiteral("Album/x.mp3")));
        // The plain name must belong to the MP3 encoded from x.flac. Together with the check
        // before it, this shows that the two did not change places.
        QVERIFY(readFile(copy + QStringLiteral("x.mp3")) != readFile(music + QStringLiteral("Album/x.mp3")));
        QVERIFY(QFileInfo::exists(copy + QStringLiteral(".quenby-copies")));
        // Taken before the switch, unlike in keepsTheCopyInStep, so the rows list the test's own
        // additions to DEST too.
        const QStringList before = listing(root + QStringLiteral("/DEST"));

        switch (change) {
        case LossyChange::Nothing:
            break;
        case LossyChange::ChangeSource:
            QVERIFY(writeFile(music + QStringLiteral("Album/a.m4a"),
                              lossyBytes(QStringLiteral("a.m4a"), "longer")));
            break;
        case LossyChange::RemoveSource:
            QVERIFY(QFile::remove(music + QStringLiteral("Album/b.ogg")));
            break;
        case LossyChange::MoveSource:
            QVERIFY(QFile::rename(music + QStringLiteral("Album/c.opus"),
                                  music + QStringLiteral("Other/c.opus")));
            break;
        case LossyChange::RenameSource:
            QVERIFY(QFile::rename(music + QStringLiteral("Album/c.opus"),
                                  music + QStringLiteral("Album/d.opus")));
            break;
        case LossyChange::UserEditedCopy:
            // The copy and its original are both changed. Only the copy's own content shows that
            // the user has been at work there, and it has to win over the new original.
            QVERIFY(writeFile(copy + QStringLiteral("a.m4a"), "the user's edit"));
            QVERIFY(
                writeFile(music + QStringLiteral("Album/a.m4a"), lossyBytes(QStringLiteral("a.m4a"), "new")));
            break;
        case LossyChange::UserEditedGone:
            QVERIFY(writeFile(copy + QStringLiteral("b.ogg"), "the user's edit"));
            QVERIFY(QFile::remove(music + QStringLiteral("Album/b.ogg")));
            break;
        case LossyChange::UserFileAtName:
            QVERIFY(writeFile(copy + QStringLiteral("e.oga"), "the user's own"));
            QVERIFY(
                writeFile(music + QStringLiteral("Album/e.oga"), lossyBytes(QStringLiteral("e.oga"), "e")));
            break;
        case LossyChange::OnlyFlac:
            // The first run took the default formats, so this narrows the selection for a copy
            // that already holds lossy files.
            settings.formats = SourceFormats::Flac;
            break;
        case LossyChange::Excluded:
            // The pattern is relative to the source folder. The returned text must be empty for
            // the exclusion to count as accepted.
            QVERIFY(settings.selection.exclude(QStringLiteral("Album/c.opus")).isEmpty());
            break;
        case LossyChange::RecordLost:
            QVERIFY(QFile::remove(copy + QStringLiteral(".quenby-copies")));
            break;
        case LossyChange::LegacyRecord:
            QVERIFY(
                QFile::rename(copy + QStringLiteral(".quenby-copies"), copy + QStringLiteral(".quenby-art")));
            break;
        case LossyChange::RecordClaimsUsers: {
            // A record line that says the user's file is a copy whose original is gone.
            QVERIFY(writeFile(copy + QStringLiteral("mine.opus"), "the user's own"));
            QByteArray record = readFile(copy + QStringLiteral(".quenby-copies"));
            // The digest is that of other bytes than the file's, so the line claims mine.opus
            // without matching it. A run that went by the name alone would delete the user's file
            // as a copy whose original is gone.
            record += "mine.opus\t" + QCryptographicHash::hash("not it", QCryptographicHash::Sha1).toHex() +
                      "\t\t3\t0\t3\t0\toriginal\tMusic/Album/mine.opus\n";
            QVERIFY(writeFile(copy + QStringLiteral(".quenby-copies"), record));
            // The mode is set explicitly, whatever the umask, so that the row tests the line's
            // claim and not the record's permissions.
            QVERIFY(::chmod(QFile::encodeName(copy + QStringLiteral(".quenby-copies")).constData(), 0644) ==
                    0);
            break;
        }
        }
        run = runMirror(settings);
        // Checked first because it can print the reasons. A wrong tally further down would show
        // only numbers.
        QVERIFY2(run.failures.size() == counts[2], qPrintable(run.failures.join(u'\n')));
        QCOMPARE((QList<int>{run.audioCopied, run.audioRemoved, run.counts[5]}), counts);
        QStringList expected = before;
        for (const QString& entry : delta)
            if (entry.startsWith(u'-'))
                expected.removeAll(entry.mid(1));
            else
                expected.append(entry.mid(1));
        // A folder left without files goes.
        expected.removeIf([&](const QString& entry) {
            return entry.endsWith(u'/') &&
                   std::none_of(expected.cbegin(), expected.cend(), [&](const QString& other) {
                       return other != entry && other.startsWith(entry);
                   });
        });
        if (change == LossyChange::MoveSource)
            expected.append(QStringLiteral("Music/Other/"));
        // A record under the older name is read and left where it is as long as nothing changes,
        // so the listing must show that name and no new record.
        if (change == LossyChange::LegacyRecord) {
            expected.removeAll(QStringLiteral("Music/Album/.quenby-copies"));
            expected.append(QStringLiteral("Music/Album/.quenby-art"));
        }
        expected.sort();
        // An entry may have been added above although the earlier listing already held it, and the
        // real listing names each entry once.
        expected.removeDuplicates();
        QCOMPARE(listing(root + QStringLiteral("/DEST")), expected);
        for (const QString& entry : contents) {
            const QString file = entry.section(u'=', 0, 0);
            const QString content = entry.section(u'=', 1);
            // The prefix "source:" is seven characters long, and the rest is a path inside the
            // library, read after the change. Without the prefix the text itself is the expected
            // content.
            QCOMPARE(readFile(root + QStringLiteral("/DEST/") + file),
                     content.startsWith(QStringLiteral("source:")) ? readFile(music + content.mid(7))
                                                                   : content.toUtf8());
        }
        // Then nothing is left to do.
        run = runMirror(settings);
        QCOMPARE(run.audioCopied + run.audioRemoved, 0);
        // A conflict with a file of the user's does not go away by itself, so the same number of
        // failures is expected again.
        QCOMPARE(run.failures.size(), counts[2]);
    }

    // Under names fitted for a portable disk, folders and files whose names hold refused
    // characters are found again with their pictures: a re-run has nothing to do.
    void rerunsUnderFittedNames()
    {
        const QString root = FDir.filePath(QStringLiteral("fitted-names"));
        // Both ":" and "?" are refused on a portable disk, so the folder becomes "Live_ Part 1_"
        // in the copy. Folder, tracks and pictures must each be found again under names that
        // differ from the source's.
        const QString album = root + QStringLiteral("/Music/Live: Part 1?/");
        QVERIFY(QDir().mkpath(album + QStringLiteral("CD1")));
        QVERIFY(writeTestFlac(album + QStringLiteral("CD1/01 Why?.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(album + QStringLiteral("CD1/02 Why:.flac"), {.seconds = 0.15}));
        // The album's cover is larger than the limit of 500 and is made smaller, while the 100x100
        // picture in CD1 fits. Both ways of copying are thus tried under a fitted folder name.
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), picture(800, 800, "jpeg")));
        QVERIFY(writeFile(album + QStringLiteral("CD1/folder.jpg"), picture(100, 100, "jpeg")));
        MirrorSettings settings;
        settings.sourceFolders = {root + QStringLiteral("/Music")};
        settings.destination = root + QStringLiteral("/DEST");
        settings.copyArt = true;
        settings.tagging.coverSize = 500;
        settings.names.fit = true;
        settings.names.portable = true;

        RunOutcome run = runMirror(settings);
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
        QCOMPARE(run.counts[0], 2);
        QCOMPARE(run.picturesCopied, 2);
        // Reading the picture at the fitted path shows in one step that the folder's name was
        // adapted and that 800x800 was brought down to 500x500.
        QCOMPARE(pictureKind(root + QStringLiteral("/DEST/Music/Live_ Part 1_/cover.jpg")),
                 QStringLiteral("jpeg 500x500"));
        run = runMirror(settings);
        QVERIFY2(run.failures.isEmpty(), qPrintable(run.failures.join(u'\n')));
        // If the fitted names were compared with the original ones, the second run would move or
        // convert the tracks and copy the pictures again.
        QCOMPARE(run.counts, (Counts{0, 0, 0, 0, 2, 0}));
        QCOMPARE(run.picturesCopied + run.picturesRemoved, 0);
    }
};

// Gives the test a QCoreApplication, which the event loop in runMirror needs, without asking for a
// display. The moc output is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMirror)
#include "TestMirror.moc"
