#include "Mirror.h"

#include "BatchPlan.h"
#include "FileAdmission.h"
#include "FileNaming.h"
#include "FilePath.h"
#include "LameStreamCheck.h"
#include "MirrorArt.h"
#include "MirrorDecision.h"
#include "MirrorFileSystem.h"
#include "MirrorFiles.h"
#include "MirrorMarks.h"
#include "MirrorState.h"
#include "Mp3Tags.h"
#include "NativePath.h"
#include "OutputFolder.h"
#include "Sonvale.LAME.h"
#include "SourceGathering.h"
#include "StoredLoudness.h"
#include "TemporaryOutput.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

const QString Mp3Extension = QStringLiteral(".mp3");
// The folders a run may empty, noted before its removals and dropped after them: what a killed
// run leaves there tells the next run which empty folders are its own to remove.
const QString EmptiedNoteName = QStringLiteral(".quenby-emptying");
// The album folders whose ReplayGain figures a run took on, noted before its first change and
// dropped once they are in step: what a stopped run leaves there, the next one finishes.
const QString AlbumNoteName = QStringLiteral(".quenby-albums");

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

QString systemReason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

struct Source
{
    QString path;
    QString relative; // "Music/Artist/Album/01.flac"
    QString mp3;
};

// DEST/<the folder's name>: the top below which a removal may leave folders empty.
QString topFolderOf(const QString& target, const MirrorSettings& settings)
{
    return joinPath(settings.destination, pathBelow(target, settings.destination).section(u'/', 0, 0));
}

bool isEmptyFolder(const QString& folder)
{
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        if (!isTemporaryOutputName(entry->path().filename()))
            return false;
    return !error;
}

// Removes folder and its parents while they are empty (but for abandoned temporary files), up to
// (not including) stop.
void removeEmptyFolders(QString folder, const QString& stop)
{
    folder = withoutTrailingDelimiter(folder);
    while (!pathBelow(folder, stop).isEmpty()) {
        removeAbandonedTemporaryOutputs(toFilesystemPath(folder));
        std::error_code error;
        if (!fs::remove(toFilesystemPath(folder), error))
            return;
        folder = folderOfPath(folder);
    }
}

// Reads an MP3 (or any file) whole into fd, at its current position.
bool copyInto(const QString& from, int fd, QString& reason)
{
    std::ifstream in(toFilesystemPath(from), std::ios::binary);
    QFile out;
    if (!in.is_open() || !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        reason = tr("%1 cannot be read").arg(from);
        return false;
    }
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 && out.write(buffer, in.gcount()) != in.gcount()) {
            reason = out.errorString();
            return false;
        }
    }
    if (!in.eof() || !out.flush()) {
        reason = in.eof() ? out.errorString() : tr("%1 cannot be read").arg(from);
        return false;
    }
    return true;
}

// What the tags look like besides their content, recorded with the digest of the content.
QString tagForm(const Mp3TagOptions& tagging)
{
    QString form = tagging.id3v23 ? QStringLiteral(";id3v2.3") : QStringLiteral(";id3v2.4");
    if (tagging.id3v1)
        form += QStringLiteral(";id3v1");
    if (!tagging.sourceTags)
        form += QStringLiteral(";no-tags");
    if (!tagging.pictures)
        form += QStringLiteral(";no-pictures");
    if (tagging.coverSize > 0)
        form += QStringLiteral(";cover-size=%1").arg(tagging.coverSize);
    return form;
}

// The loudness options, recorded beside the tag form; nothing when none is asked.
QString loudnessForm(const LoudnessRequest& loudness)
{
    if (!loudness.writeReplayGain)
        return {};
    QString form =
        loudness.recompute ? QStringLiteral(";replaygain=recompute") : QStringLiteral(";replaygain");
    // Held back by the measured true peak: MP3s made when a tag's peak was believed are made again.
    if (loudness.apply != GainMode::None)
        form += loudness.apply == GainMode::Album ? QStringLiteral(";apply-gain=album;true-peak")
                                                  : QStringLiteral(";apply-gain=track;true-peak");
    return form;
}

// What the ReplayGain settings add to the tag form of a kept-in-step copy: turning them on, off or
// to recompute re-tags every MP3.
QString mirrorLoudnessForm(const LoudnessSettings& loudness)
{
    if (!loudness.replayGain)
        return {};
    return loudness.recompute ? QStringLiteral(";replaygain=recompute") : QStringLiteral(";replaygain");
}

Mp3TagOptions taggingFor(const MirrorItem& item, const MirrorSettings& settings)
{
    Mp3TagOptions tagging = settings.tagging;
    tagging.userText += item.marks;
    return tagging;
}

// A re-tagged or moved MP3 keeps its measurement and ReplayGain frames: its audio is the same.
// Where the figures are no longer right, its album is tagged again after the run's encodings.
void keepLoudnessFrames(const QString& from, const MirrorSettings& settings, Mp3TagOptions& tagging)
{
    for (const auto& frame : readMp3UserText(from))
        if (settings.loudness.replayGain &&
            (frame.first == MeasurementFrame || frame.first.startsWith(QStringLiteral("REPLAYGAIN_"))))
            tagging.userText.append(frame);
}

// Copies the MP3 at from into a temporary file beside target, gives it the tags of source and
// marks, checks that it is whole and publishes it as target.
// The MP3 at from copied to target with new tags.
bool rewriteTags(const QString& from, const QString& target, const QString& flacPath,
                 const Mp3TagOptions& tagging, bool replace, QStringList& warnings, QString& reason)
{
    const QString folder = folderOfPath(target);
    if (!createOutputFolder(folder, reason))
        return false;
    std::string why;
    const std::unique_ptr<TemporaryOutput> output = createTemporaryOutput(toFilesystemPath(folder), why);
    if (!output) {
        reason = QString::fromStdString(why);
        return false;
    }
    const int fd = output->descriptor();
    if (!copyInto(from, fd, reason) || !writeMp3Tags(fd, flacPath, tagging, warnings, reason))
        return false;
    QFile written;
    if (!written.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !written.seek(0) ||
        !isWholeLameStream(written)) {
        reason = tr("the MP3 file was not written completely; the disk may be full");
        return false;
    }
    written.close();
    return publishOutput(*output, target, replace, warnings, reason);
}

bool retag(const QString& from, const MirrorItem& item, const MirrorSettings& settings, bool replace,
           QStringList& warnings, QString& reason)
{
    Mp3TagOptions tagging = taggingFor(item, settings);
    keepLoudnessFrames(from, settings, tagging);
    return rewriteTags(from, item.target, item.source, tagging, replace, warnings, reason);
}

bool removeFile(const QString& path, const MirrorSettings& settings, QString& reason)
{
    std::error_code error;
    fs::remove(toFilesystemPath(path), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        reason = systemReason(error);
        return false;
    }
    removeEmptyFolders(folderOfPath(path), topFolderOf(path, settings));
    return true;
}

// True only when the system says that nothing is at path: a folder that may not be searched proves
// nothing.
bool provablyGone(const QString& path)
{
    std::error_code error;
    return fs::symlink_status(toFilesystemPath(path), error).type() == fs::file_type::not_found;
}

// What stands at path, not followed.
Standing standingAt(const QString& path)
{
    std::error_code error;
    switch (fs::symlink_status(toFilesystemPath(path), error).type()) {
    case fs::file_type::not_found:
        return Standing::Nothing;
    case fs::file_type::directory:
        return Standing::Folder;
    case fs::file_type::symlink:
        return Standing::Link;
    case fs::file_type::regular:
        return Standing::Regular;
    default:
        return Standing::Other;
    }
}

// The folder a given folder resolves to, links and all, for the test whether two hold each other.
QString resolved(const QString& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(toFilesystemPath(path)), error);
    return error ? QString() : fromFilesystemPath(canonical);
}

// path spelled as its folders list their entries: a part that its folder does not list, but lists
// under another case, is that entry on a disk that ignores case (FUSE disks give such a spelling a
// number of its own, so numbers do not show it).
QString listedSpelling(const QString& path)
{
    const QStringList parts = withSlashDelimiters(pathKey(path)).split(u'/');
    QString spelled = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString folder = spelled.isEmpty() ? QStringLiteral("/") : spelled;
        QString part = parts[i];
        std::error_code error;
        bool listed = false;
        QString other;
        for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
             !error && entry != fs::directory_iterator() && !listed; entry.increment(error)) {
            const QString name = fromFilesystemPath(entry->path().filename());
            listed = name == part;
            if (name.compare(part, Qt::CaseInsensitive) == 0)
                other = name;
        }
        if (!listed && !other.isEmpty())
            part = other;
        spelled += u'/' + part;
    }
    return spelled;
}

// Whether the folder inner is outer or lies below it, also where a name does not show it: folders
// are compared by what they are (device and number), so that a bind mount does not hide it, and a
// spelling that differs in case only is read as its folder lists it. A folder that does not stand
// yet is judged by its parents.
bool holds(const QString& outer, const QString& inner)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    if (pathKey(outer) == pathKey(inner) || !pathBelow(pathKey(inner), pathKey(outer)).isEmpty())
        return true;
    // Only where the names differ in case alone are the folders listed.
    const QString folded = pathKey(outer).toCaseFolded();
    const QString innerFolded = pathKey(inner).toCaseFolded();
    if (folded == innerFolded || !pathBelow(innerFolded, folded).isEmpty()) {
        const QString listedOuter = listedSpelling(outer);
        const QString listedInner = listedSpelling(inner);
        if (listedOuter == listedInner || !pathBelow(listedInner, listedOuter).isEmpty())
            return true;
    }
    FileIdentity top;
    if (!fileIdentity(outer, true, top))
        return false;
    QString folder = withoutTrailingDelimiter(inner);
    // Bounded, whatever a platform's root looks like.
    for (int depth = 0; depth < 4096; ++depth) {
        FileIdentity here;
        if (fileIdentity(folder, true, here) && here.sameFile(top))
            return true;
        const QString parent = folderOfPath(folder);
        if (parent.isEmpty() || parent == folder)
            break;
        folder = parent;
    }
    return false;
}

// Why nothing may be gone below the vanished sourcePath of the given folder: the deepest folder of
// its path that still stands is empty and on another disk than its parent (a disk not mounted).
// That folder, or empty.
QString emptyMountAbove(const QString& sourcePath, const QString& givenFolder)
{
    QString folder = folderOfPath(sourcePath);
    while (!pathBelow(folder, givenFolder).isEmpty()) {
        std::error_code error;
        const auto type = fs::symlink_status(toFilesystemPath(folder), error).type();
        if (type == fs::file_type::directory) {
            FileIdentity self;
            FileIdentity parent;
            if (isEmptyFolder(folder) && fileIdentity(folder, false, self) &&
                fileIdentity(folderOfPath(folder), true, parent) && self.device != parent.device)
                return folder;
            return {};
        }
        folder = folderOfPath(folder);
    }
    return {};
}

// The folders the note of copyId at name names, below DEST; a name that would lead out of it is
// ignored with a warning.
QStringList readFolderNote(const QString& destination, const QString& name, const QString& copyId,
                           QStringList& warnings)
{
    const QString path = joinPath(destination, name);
    const std::optional<QByteArray> data = readOwnRecord(path, MaxRecordSize, warnings);
    if (copyId.isEmpty() || !data)
        return {};
    const QList<QByteArray> lines = data->split('\n');
    if (QString::fromUtf8(lines.first()) != copyId)
        return {};
    QStringList folders;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QString relative = decodeFileName(QByteArray::fromPercentEncoding(lines[i]));
        if (isPathBelow(relative))
            folders.append(joinPath(destination, relative));
        else
            warnings.append(
                tr("%1 names %2, which is not a folder of the copy; it is ignored").arg(path, relative));
    }
    return folders;
}

// Writes the note of copyId at name, naming folders (below DEST); none removes it. Without the
// note the next run only does more work, or leaves what a kill stopped: no reason to fail this one.
void writeFolderNote(const QString& destination, const QString& name, const QString& copyId,
                     const QSet<QString>& folders)
{
    const QString path = joinPath(destination, name);
    if (folders.isEmpty()) {
        std::error_code error;
        fs::remove(toFilesystemPath(path), error);
        return;
    }
    QStringList sorted(folders.cbegin(), folders.cend());
    sorted.sort();
    QByteArray data = copyId.toLatin1() + '\n';
    for (const QString& folder : std::as_const(sorted))
        data += encodeFileName(pathBelow(folder, destination)).toPercentEncoding("/") + '\n';
    QStringList warnings;
    QString reason;
    writeWholeFile(path, data, true, warnings, reason);
}

// The name a source folder's copy goes under, compared as the system compares names (ignoring
// case on Windows).
QString copyFolderKey(const QString& folder)
{
    return ExtractFileName(withoutTrailingDelimiter(pathKey(folder)));
}

// copyFolderKey of the first part of relative paths, made once per name in a run: a library's
// thousands of paths share a few.
class TopFolderKeys
{
public:
    const QString& of(const QString& relative)
    {
        const QString top = relative.section(u'/', 0, 0);
        auto key = FKeys.find(top);
        if (key == FKeys.end())
            key = FKeys.insert(top, copyFolderKey(top));
        return *key;
    }

private:
    QHash<QString, QString> FKeys;
};

// The MP3s of this copy, made with settings key, in the folders of DEST that no source folder of
// this run's names (a library folder since renamed), by the audio MD5 they record. Only looked at
// when a run has something to encode.
QMultiHash<QString, std::pair<QString, Mp3Mark>> retiredMp3s(const MirrorSettings& settings,
                                                             const QString& copyId, const QString& key,
                                                             const MirrorState& state)
{
    QSet<QString> copyFolders;
    for (const QString& folder : settings.sourceFolders)
        copyFolders.insert(copyFolderKey(folder));
    QMultiHash<QString, std::pair<QString, Mp3Mark>> found;
    std::error_code error;
    for (auto top = fs::directory_iterator(toFilesystemPath(settings.destination), error);
         !error && top != fs::directory_iterator(); top.increment(error)) {
        const QString name = fromFilesystemPath(top->path().filename());
        std::error_code typeError;
        if (name.startsWith(u'.') || top->is_symlink(typeError) || !top->is_directory(typeError) ||
            copyFolders.contains(copyFolderKey(joinPath(settings.destination, name))))
            continue;
        std::error_code walkError;
        for (auto entry = fs::recursive_directory_iterator(
                 top->path(), fs::directory_options::skip_permission_denied, walkError);
             !walkError && entry != fs::recursive_directory_iterator(); entry.increment(walkError)) {
            const QString path = withSlashDelimiters(fromFilesystemPath(entry->path()));
            if (!entry->is_regular_file(typeError) || entry->is_symlink(typeError) ||
                !path.endsWith(Mp3Extension, Qt::CaseInsensitive))
                continue;
            FileIdentity identity;
            fileIdentity(path, false, identity);
            const auto known = state.mp3s.constFind(path);
            const Mp3Mark mark = known != state.mp3s.cend() && known->identity == identityKey(identity)
                                     ? known->mark
                                     : readMp3Mark(path);
            if (mark.copy == copyId && mark.path == pathBelow(path, settings.destination) &&
                mark.settings == key && !mark.audioMd5.isEmpty())
                found.insert(mark.audioMd5, {path, mark});
        }
    }
    return found;
}

} // namespace

CopyIdentity readCopyIdentity(const QString& destination)
{
    CopyIdentity identity;
    const QString path = joinPath(destination, CopyIdentityName);
    const GuardedRead read = readGuardedFile(path, MaxRecordSize, FileTrust::Record);
    switch (read.outcome) {
    case GuardedRead::Outcome::Missing:
        break;
    case GuardedRead::Outcome::Refused:
        identity.refusal =
            tr("%1 is not this user's own copy (%2); it is never taken over").arg(path, read.problem);
        break;
    case GuardedRead::Outcome::Read: {
        const QByteArray text = read.data.trimmed();
        static const QRegularExpression Hex(QStringLiteral("^[0-9a-f]{32}$"));
        if (Hex.match(QString::fromLatin1(text)).hasMatch())
            identity.id = QString::fromLatin1(text);
        else
            identity.holdsNone = true;
        break;
    }
    }
    return identity;
}

bool establishCopyIdentity(const QString& destination, QString& identity, QString& reason)
{
    const CopyIdentity found = readCopyIdentity(destination);
    identity = found.id;
    if (!found.refusal.isEmpty())
        reason = found.refusal;
    if (!identity.isEmpty() || !found.refusal.isEmpty())
        return !identity.isEmpty();
    QByteArray random(16, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString made = QString::fromLatin1(random.toHex());
    // Never over one that appeared meanwhile: then that one is the copy's. A file of this user's
    // that holds no identity (a run stopped while it made it, on a disk without renames that never
    // replace) names no MP3 and is replaced.
    QStringList warnings; // an identity lost in a crash is made again, and disowns nothing of the user's
    if (!writeWholeFile(joinPath(destination, CopyIdentityName), made.toLatin1() + '\n', found.holdsNone,
                        warnings, reason) &&
        readCopyIdentity(destination).id.isEmpty())
        return false;
    const CopyIdentity written = readCopyIdentity(destination);
    identity = written.id;
    if (identity.isEmpty())
        reason = written.refusal.isEmpty()
                     ? tr("the identity of the copy in %1 cannot be read").arg(destination)
                     : written.refusal;
    return !identity.isEmpty();
}

QString mirrorSettingsKey(const MirrorSettings& settings)
{
    return lameEncodingOptions(settings.encoder);
}

QString plainConversionMark(const ConversionRequest& request)
{
    const SourceFacts facts = readSourceFacts(request.source);
    if (!facts.readable())
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (const QString& part :
         {absoluteFilePath(request.source), facts.storedMd5.isEmpty() ? facts.stat : facts.storedMd5,
          facts.tagDigest + tagForm(request.tagging) + loudnessForm(request.loudness),
          lameEncodingOptions(request.encoder)}) {
        const QByteArray bytes = encodeFileName(part);
        digest.addData(QByteArray::number(bytes.size()) + ':' + bytes);
    }
    return QString::fromLatin1(digest.result().toHex());
}

bool isUpToDate(const ConversionRequest& request, const QString& mark)
{
    std::error_code error;
    return !mark.isEmpty() &&
           fs::symlink_status(toFilesystemPath(request.destination), error).type() ==
               fs::file_type::regular &&
           readMp3Mark(request.destination).madeFrom == mark;
}

MirrorPlan planMirror(const MirrorSettings& settings)
{
    TopFolderKeys topKeys;
    MirrorPlan plan;
    const CopyIdentity copyIdentity = readCopyIdentity(settings.destination);
    if (!copyIdentity.refusal.isEmpty()) {
        plan.refusal = copyIdentity.refusal;
        return plan;
    }
    plan.copyId = copyIdentity.id;
    const QString destination = resolved(settings.destination);
    QHash<QString, QString> folderOf; // name -> the given folder
    for (const QString& folder : settings.sourceFolders) {
        const QString name = copyFolderKey(folder);
        std::error_code error;
        const auto type = fs::status(toFilesystemPath(folder), error).type();
        if (type != fs::file_type::directory) {
            plan.refusal = type == fs::file_type::not_found
                               ? tr("the source folder %1 is missing (is its disk mounted?)").arg(folder)
                               : tr("%1 is not a folder").arg(folder);
            return plan;
        }
        const QString source = resolved(folder);
        if (holds(source, destination) || holds(destination, source)) {
            plan.refusal = tr("the copy would go into the source folder %1, or hold it").arg(folder);
            return plan;
        }
        if (name.isEmpty() || folderOf.contains(name)) {
            plan.refusal =
                tr("two source folders are named \"%1\"; their copies would share a folder").arg(name);
            return plan;
        }
        folderOf.insert(name, folder);
    }

    // Named as a batch names them, ignoring case as FAT does: the same names on every run.
    const GatheredSources gathered = gatherSources(settings.sourceFolders, true);
    BatchSettings batch;
    batch.output = {false, settings.destination};
    batch.existing = ExistingOutput::Overwrite;
    batch.names = settings.names;
    const QList<ConversionRequest> named = planConversions(gathered.sources, batch);
    plan.playlists = gathered.playlists;
    plan.sourcesUnreadable = !gathered.unreadable.isEmpty();
    QList<Source> sources;
    QSet<QString> present;
    QHash<QString, int> perName;
    for (qsizetype i = 0; i < gathered.sources.size(); ++i) {
        const GatheredSource& found = gathered.sources[i];
        // Paths in the copy are compared as strings: one spelling of the delimiters for all of them.
        const Source source{found.path, found.relativeFolder + u'/' + ExtractFileName(found.path),
                            withSlashDelimiters(named[i].destination)};
        ++perName[topKeys.of(found.relativeFolder)];
        present.insert(source.relative);
        sources.append(source);
    }
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it)
        if (perName.value(it.key()) == 0) {
            plan.refusal =
                tr("the source folder %1 holds no FLAC file (is its disk mounted?)").arg(it.value());
            return plan;
        }

    MirrorFacts facts;
    facts.copyId = plan.copyId;
    facts.destination = settings.destination;
    facts.settingsKey = mirrorSettingsKey(settings);
    facts.tagForm = tagForm(settings.tagging) + mirrorLoudnessForm(settings.loudness);
    facts.unreadable = gathered.unreadable;

    // What DEST holds below each folder's name. Links are not followed. What the last run read of
    // a file that is unchanged since is not read again.
    plan.state = readMirrorState(settings.destination, plan.copyId, plan.warnings);
    const MirrorState& state = plan.state;
    QStringList artFolders;
    QSet<QString> abandoned;
    QSet<QString> emptyUnmarked; // empty MP3s that record nothing: maybe a stopped run's reservation
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it) {
        std::error_code error;
        // The copy's folder as the batch names it: the given folder's own name, in its own case.
        const QString copyFolder = ExtractFileName(QDir::cleanPath(absoluteFilePath(it.value())));
        const auto root = toFilesystemPath(joinPath(settings.destination, copyFolder));
        for (auto entry =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (!entry->is_regular_file(error) || entry->is_symlink(error))
                continue;
            const QString path = withSlashDelimiters(fromFilesystemPath(entry->path()));
            const QString name = ExtractFileName(path);
            if (isTemporaryOutputName(entry->path().filename())) {
                abandoned.insert(folderOfPath(path));
                continue;
            }
            if (name == ArtRecordName) {
                artFolders.append(folderOfPath(path));
                continue;
            }
            if (!name.endsWith(Mp3Extension, Qt::CaseInsensitive)) {
                if (isPlaylistFileName(name))
                    plan.playlistsInCopy.append(path);
                continue;
            }
            Mp3Fact found;
            FileIdentity identity;
            fileIdentity(path, false, identity);
            found.identity = identityKey(identity);
            const auto known = state.mp3s.constFind(path);
            found.mark = known != state.mp3s.cend() && known->identity == found.identity ? known->mark
                                                                                         : readMp3Mark(path);
            found.ours = !plan.copyId.isEmpty() && found.mark.copy == plan.copyId &&
                         found.mark.path == pathBelow(path, settings.destination) &&
                         isPathBelow(found.mark.source) && folderOf.contains(topKeys.of(found.mark.source));
            if (!found.ours && identity.size == 0 && found.mark.copy.isEmpty())
                emptyUnmarked.insert(path);
            if (found.ours)
                found.sourcePath = joinPath(folderOf.value(topKeys.of(found.mark.source)),
                                            found.mark.source.section(u'/', 1));
            facts.mp3s.insert(path, found);
        }
    }
    // DEST's own temporary files: its identity, state and notes are written through them.
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(settings.destination), error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        if (isTemporaryOutputName(entry->path().filename()))
            abandoned.insert(settings.destination);
    plan.abandonedFolders = QStringList(abandoned.cbegin(), abandoned.cend());
    // An empty, unmarked MP3 in a folder where a killed run left its scratch files may be the
    // name that run reserved: its cleanup, before anything is written there, removes it if the
    // run's record proves it, and otherwise the new MP3 does not take the name (it is never
    // replaced).
    QSet<QString> reservations;
    for (const QString& path : std::as_const(emptyUnmarked))
        if (abandoned.contains(folderOfPath(path))) {
            reservations.insert(path);
            facts.mp3s.remove(path);
        }
    plan.emptiedFolders = readFolderNote(settings.destination, EmptiedNoteName, plan.copyId, plan.warnings);
    if (settings.loudness.replayGain)
        plan.unfinishedAlbums =
            readFolderNote(settings.destination, AlbumNoteName, plan.copyId, plan.warnings);

    // What can be said of the sources that the copy's MP3s name and the scan did not find.
    for (auto it = facts.mp3s.begin(); it != facts.mp3s.end(); ++it) {
        if (!it->ours || present.contains(it->mark.source))
            continue;
        const bool belowUnreadable = std::any_of(gathered.unreadable.cbegin(), gathered.unreadable.cend(),
                                                 [&](const UnreadableFolder& folder) {
                                                     return !pathBelow(it->sourcePath, folder.path).isEmpty();
                                                 });
        if (belowUnreadable)
            it->source = Mp3Fact::Source::BelowUnreadable;
        else if (!provablyGone(it->sourcePath))
            it->source = Mp3Fact::Source::NotProvablyGone;
        else if (const QString mount =
                     emptyMountAbove(it->sourcePath, folderOf.value(topKeys.of(it->mark.source)));
                 !mount.isEmpty()) {
            it->source = Mp3Fact::Source::OnEmptyMount;
            it->mount = mount;
        } else
            it->source = Mp3Fact::Source::Gone;
    }

    // Each source's metadata and, where a decision needs it, its audio's MD5: stored; without one,
    // trusted from its MP3's marks while the file is unchanged, and otherwise decoded.
    for (const Source& source : sources) {
        SourceFact fact;
        fact.path = source.path;
        fact.relative = source.relative;
        fact.mp3 = source.mp3;
        FileIdentity sourceIdentity;
        if (fileIdentity(source.path, true, sourceIdentity))
            fact.identity = identityKey(sourceIdentity);
        const auto known = state.sources.constFind(source.path);
        fact.facts =
            known != state.sources.cend() && !fact.identity.isEmpty() && known->identity == fact.identity
                ? known->facts
                : readSourceFacts(source.path);
        const auto found = facts.mp3s.constFind(source.mp3);
        const bool stands = found != facts.mp3s.cend();
        if (!stands)
            fact.atName = reservations.contains(source.mp3) ? Standing::Reservation : standingAt(source.mp3);
        // Only where the decision goes on to compare or match the audio.
        const bool wanted = fact.facts.readable() && (stands ? found->ours
                                                             : fact.atName == Standing::Nothing ||
                                                                   fact.atName == Standing::Reservation ||
                                                                   fact.atName == Standing::Regular);
        fact.audioMd5 = fact.facts.storedMd5;
        if (wanted && fact.audioMd5.isEmpty() && stands && found->mark.sourceStat == fact.facts.stat)
            fact.audioMd5 = found->mark.audioMd5;
        if (wanted && fact.audioMd5.isEmpty())
            fact.audioMd5 = decodeAudioMd5(source.path, fact.decodeProblem);
        facts.sources.append(fact);
    }

    MirrorDecision decision = decideMirror(facts);
    if (decision.wantsRetired) {
        facts.retired = retiredMp3s(settings, plan.copyId, facts.settingsKey, state);
        decision = decideMirror(facts);
    }

    // Without --copy-art the pictures of folders still mirrored stay as they are; those of folders
    // whose FLAC files are all gone go with them either way.
    QHash<QString, QString> mirroredFolders; // DEST folder -> source folder
    for (const Source& source : sources)
        mirroredFolders.insert(folderOfPath(source.mp3), folderOfPath(source.path));
    planArt(ArtCopy{plan.copyId, settings.destination, settings.tagging.coverSize}, mirroredFolders,
            artFolders, settings.copyArt, decision.removals, decision.changes, plan.warnings);

    plan.items = decision.removals + decision.changes + decision.encodings;
    return plan;
}

void adoptCopyIdentity(MirrorPlan& plan, const QString& identity)
{
    plan.copyId = identity;
    for (MirrorItem& item : plan.items)
        for (auto& [description, value] : item.marks)
            if (description == MarkCopy)
                value = identity;
}

void prepareMirror(const MirrorPlan& plan, const MirrorSettings& settings)
{
    for (const QString& folder : plan.abandonedFolders)
        removeAbandonedTemporaryOutputs(toFilesystemPath(folder));
    for (const QString& folder : plan.emptiedFolders)
        if (isEmptyFolder(folder))
            removeEmptyFolders(folder, topFolderOf(folder, settings));
    QSet<QString> emptied;
    for (const MirrorItem& item : plan.items) {
        const bool removes = item.action == MirrorAction::Remove || item.action == MirrorAction::RemoveArt ||
                             (item.action == MirrorAction::Move && !item.replace);
        if (!removes)
            continue;
        const QString top = topFolderOf(item.target, settings);
        for (QString folder = folderOfPath(item.action == MirrorAction::Move ? item.from : item.target);
             !pathBelow(folder, top).isEmpty(); folder = folderOfPath(folder))
            emptied.insert(folder);
    }
    // Without the note, only a kill right after a removal leaves an empty folder.
    if (!emptied.isEmpty())
        writeFolderNote(settings.destination, EmptiedNoteName, plan.copyId, emptied);
    if (settings.loudness.replayGain) {
        QSet<QString> albums(plan.unfinishedAlbums.cbegin(), plan.unfinishedAlbums.cend());
        albums += albumFoldersChangedBy(plan.items);
        writeFolderNote(settings.destination, AlbumNoteName, plan.copyId, albums);
    }
}

QSet<QString> albumFoldersChangedBy(const QList<MirrorItem>& items)
{
    QSet<QString> folders;
    for (const MirrorItem& item : items)
        switch (item.action) {
        case MirrorAction::Move:
            folders.insert(folderOfPath(item.from));
            [[fallthrough]];
        case MirrorAction::Convert:
        case MirrorAction::Reconvert:
        case MirrorAction::Retag:
        case MirrorAction::Remove:
            folders.insert(folderOfPath(item.target));
            break;
        case MirrorAction::Unchanged:
        case MirrorAction::CopyArt:
        case MirrorAction::RemoveArt:
        case MirrorAction::Fail:
            break;
        }
    return folders;
}

void finishMirror(const MirrorPlan& plan, const MirrorSettings& settings,
                  const QSet<QString>* unfinishedAlbums)
{
    std::error_code error;
    fs::remove(toFilesystemPath(joinPath(settings.destination, EmptiedNoteName)), error);
    if (!settings.loudness.replayGain)
        fs::remove(toFilesystemPath(joinPath(settings.destination, AlbumNoteName)), error);
    else if (unfinishedAlbums != nullptr)
        writeFolderNote(settings.destination, AlbumNoteName, plan.copyId, *unfinishedAlbums);
}

bool isStillOurs(const QString& path, const MirrorSettings& settings, const QString& copyId, QString& reason)
{
    QString problem;
    if (!isTrustedFile(path, FileTrust::Owned, problem)) {
        reason = tr("%1 is left as it is: %2").arg(path, problem);
        return false;
    }
    const Mp3Mark mark = readMp3Mark(path);
    if (copyId.isEmpty() || mark.copy != copyId || mark.path != pathBelow(path, settings.destination)) {
        reason = standingReason(path, standingAt(path));
        return false;
    }
    return true;
}

bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, const QString& copyId,
                     QStringList& warnings, QString& reason)
{
    const ArtCopy art{copyId, settings.destination, settings.tagging.coverSize};
    switch (item.action) {
    case MirrorAction::Remove:
        return isStillOurs(item.target, settings, copyId, reason) &&
               removeFile(item.target, settings, reason);
    case MirrorAction::Retag:
        return isStillOurs(item.target, settings, copyId, reason) &&
               retag(item.target, item, settings, true, warnings, reason);
    case MirrorAction::Move:
        if (!isStillOurs(item.from, settings, copyId, reason))
            return false;
        // The new one first: stopped in between, the next run finds the old one's source gone. A
        // case-only rename on a disk that ignores case replaces the file itself.
        if (item.replace)
            return retag(item.from, item, settings, true, warnings, reason);
        if (!retag(item.from, item, settings, false, warnings, reason) ||
            !removeFile(item.from, settings, reason))
            return false;
        // The folder of a library folder since renamed goes once it is empty.
        if (const QString top = topFolderOf(item.from, settings); top != topFolderOf(item.target, settings))
            removeEmptyFolders(top, settings.destination);
        return true;
    case MirrorAction::CopyArt:
        return createOutputFolder(folderOfPath(item.target), reason) && copyArt(item, art, warnings, reason);
    case MirrorAction::RemoveArt:
        if (!removeArt(item, art, reason))
            return false;
        removeEmptyFolders(folderOfPath(item.target), topFolderOf(item.target, settings));
        return true;
    case MirrorAction::Unchanged:
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
    case MirrorAction::Fail:
        break;
    }
    return true;
}

bool retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
              QStringList& warnings, QString& reason)
{
    return rewriteTags(path, path, flacPath, tagging, true, warnings, reason);
}

ConversionRequest mirrorConversion(const MirrorItem& item, const MirrorSettings& settings)
{
    ConversionRequest request;
    request.source = item.source;
    request.destination = item.target;
    // A new MP3 never replaces a file that appeared meanwhile; a changed one replaces Quenby's own.
    request.existing =
        item.action == MirrorAction::Reconvert ? ExistingOutput::Overwrite : ExistingOutput::Skip;
    request.encoder = settings.encoder;
    request.engine = settings.engine;
    request.fullResolution = settings.fullResolution;
    request.tagging = taggingFor(item, settings);
    // The gain planned for it (MirrorGain.h), which its marks record.
    request.loudness.appliedGain = item.appliedGain;
    request.loudness.apply = settings.loudness.apply;
    if (settings.loudness.replayGain) {
        // The track's figures now; the album's once the run knows them all.
        LoudnessRequest& loudness = request.loudness;
        loudness.measure = loudness.writeReplayGain = loudness.keepMeasurement = true;
        loudness.recompute = settings.loudness.recompute;
        if (!loudness.recompute) {
            loudness.figures = readSourceLoudness(item.source).figures;
            loudness.figures.albumGain = loudness.figures.albumPeak = std::nullopt;
        }
    }
    return request;
}
