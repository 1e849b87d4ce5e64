/*
 * Makes the playlists of a copy and clears away those whose source is gone. The run first fills
 * PlaylistTargets with its FLAC files and their MP3s; copyPlaylist then reads a source playlist,
 * has rewritePlaylist pass each file entry through mp3For and entryFor, and writes the result with
 * a marker line near its top. That marker ties the runs together: copyPlaylist replaces a
 * differing file, and removeStalePlaylists removes one, only when the marker computed anew for
 * that place is found in it.
 */
#include "library/Playlists/PlaylistCopies.h"

#include "conversion/Conversion/OutputFolder.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorFolders.h"
#include "library/Playlists/PlaylistText.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Playlist", text);
}

// The comment line that marks target as Quenby's copy.
QByteArray markerFor(const GatheredSource& playlist, const QString& target, const PlaylistCopying& copying)
{
    // The plain run's marker hashes the source's absolute path, so a playlist that has moved no
    // longer matches its earlier copy, and a differing copy is then kept rather than replaced.
    if (!copying.mirror)
        return "#QUENBY_MADE_FROM:" +
               QCryptographicHash::hash(encodeFileName(absoluteFilePath(playlist.path)),
                                        QCryptographicHash::Sha1)
                   .toHex();
    // With "/" on every system, so that a copy made on one reads the same on another.
    const QString relative =
        withSlashDelimiters(target.mid(IncludeTrailingPathDelimiter(copying.output.folder).size()));
    // Percent encoding keeps the marker ASCII and on one line whatever the file name holds:
    // "Lists/My Mix.m3u" becomes "Lists/My%20Mix.m3u".
    return "#QUENBY_COPY:" + copying.copyId.toLatin1() + ':' +
           encodeFileName(relative).toPercentEncoding("/");
}

// Whether the file at path carries marker among its first lines (after #EXTM3U, or first).
bool carriesMarker(const QByteArray& data, const QByteArray& marker)
{
    // The marker is looked for where rewritePlaylist puts it, on the first or second line, so the
    // start of the file is enough. A byte order mark is skipped, and trimming drops the "\r" of a
    // Windows line ending.
    const QByteArray head = data.left(4096);
    const QList<QByteArray> lines = (head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head).split('\n');
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 2); ++i)
        if (lines[i].trimmed() == marker)
            return true;
    return false;
}

// The entry for mp3, relative to folder, the copy's own, however the source entry was written:
// the copy is played where it is mounted under another path (a car's stick), so an absolute path
// of this computer would name nothing there. With backslashes when the source entry had only
// those, as Windows players write them.
QString entryFor(const QString& mp3, bool backslashes, const QString& folder)
{
    // From /copy/Lists, the MP3 /copy/Rock/a.mp3 becomes "../Rock/a.mp3", or "..\Rock\a.mp3" with
    // backslashes.
    QString entry = QDir(absoluteFilePath(folder)).relativeFilePath(mp3);
    if (backslashes)
        entry.replace(u'/', u'\\');
    return entry;
}

// The one spelling under which sources are stored and looked up: "/music/Lists/../Rock/a.flac" and
// "/music/Rock/a.flac" give the same key. A path stored without it would be missed by the lookup
// in mp3For.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(absoluteFilePath(path));
}

} // namespace

void PlaylistTargets::addSource(const QString& flac)
{
    FSources.insert(cleanAbsolute(flac));
}

void PlaylistTargets::addMp3(const QString& flac, const QString& mp3)
{
    FMp3s.insert(cleanAbsolute(flac), absoluteFilePath(mp3));
}

QString PlaylistTargets::mp3For(const QString& path, QString& problem) const
{
    const QString clean = cleanAbsolute(path);
    if (const auto found = FMp3s.constFind(clean); found != FMp3s.cend())
        return *found;
    const QString identity = fileIdentity(path);
    if (identity.isEmpty()) {
        problem = tr("there is no such file");
        return {};
    }
    // The identities are read once and not refreshed, so every addSource and addMp3 must come
    // before the first mp3For that gets this far. As this const method fills the members, it must
    // not run on two threads at once.
    if (!FIdentitiesRead) {
        FIdentitiesRead = true;
        // A source that has gone since gives an empty key, which no lookup can hit, as an empty
        // identity has already returned above.
        for (auto it = FMp3s.cbegin(); it != FMp3s.cend(); ++it)
            FMp3sByIdentity.insert(fileIdentity(it.key()), it.value());
        for (const QString& source : FSources)
            FSourcesByIdentity.insert(fileIdentity(source));
    }
    if (const auto found = FMp3sByIdentity.constFind(identity); found != FMp3sByIdentity.cend())
        return *found;
    // Tells a source of this run that got no MP3 from a file that was never part of the run, by
    // path or by identity.
    problem = FSources.contains(clean) || FSourcesByIdentity.contains(identity)
                  ? tr("its FLAC file has no MP3 (it was not converted)")
                  : tr("it is not among the FLAC files converted");
    return {};
}

QString playlistTarget(const GatheredSource& playlist, const PlaylistCopying& copying)
{
    return outputPathFor(playlist, copying.output, copying.names);
}

PlaylistResult copyPlaylist(const GatheredSource& playlist, const PlaylistTargets& targets,
                            const PlaylistCopying& copying)
{
    // The outcome starts as Failed, so a return that sets only the reason reports a failure.
    PlaylistResult result;
    result.source = playlist.path;
    result.target = playlistTarget(playlist, copying);
    const GuardedRead source = readGuardedFile(playlist.path, MaxPictureSize, FileTrust::Regular);
    if (source.outcome != GuardedRead::Outcome::Read) {
        result.reason = source.problem.isEmpty() ? tr("the playlist cannot be read")
                                                 : tr("the playlist cannot be read: %1").arg(source.problem);
        return result;
    }
    const QByteArray& original = source.data;
    const QString sourceFolder = ExtractFilePath(absoluteFilePath(playlist.path));
    const QString targetFolder = ExtractFilePath(result.target);
    const QByteArray marker = markerFor(playlist, result.target, copying);
    const bool utf8Only = playlist.path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    RewrittenPlaylist rewritten =
        rewritePlaylist(original, utf8Only, marker, [&](const QString& entry, QString& problem) {
            const bool absolute = QDir::isAbsolutePath(entry);
            const bool backslashes = entry.contains(u'\\') && !entry.contains(u'/');
            // Joined without a delimiter: sourceFolder has to end in one.
            const QString path = absolute ? entry : sourceFolder + entry;
            QString mp3 = targets.mp3For(path, problem);
            // Written on Windows: "Album\01 Song.flac".
            if (mp3.isEmpty() && backslashes) {
                // The second attempt's problem goes to a variable of its own, so that if both fail
                // the warning speaks of the entry as it was written.
                QString other;
                mp3 = targets.mp3For(QString(path).replace(u'\\', u'/'), other);
            }
            return mp3.isEmpty() ? QString() : entryFor(mp3, backslashes, targetFolder);
        });
    result.warnings = rewritten.warnings;
    if (!rewritten.text) {
        result.warnings.append(utf8Only ? tr("the playlist is not valid UTF-8; it is copied as it is")
                                        : tr("the playlist is not valid UTF-8 or Windows-1252 text; it is "
                                             "copied as it is"));
        // The original bytes go out without a marker, since none can be inserted into data that
        // could not be read as text.
        rewritten.data = original;
    }

    bool replace = false;
    std::error_code error;
    // The link itself is looked at, not what it points to, so a dangling link also counts as
    // something standing there. So does a place whose status cannot be read: anything but "not
    // found" goes through the checks below.
    if (fs::symlink_status(toFilesystemPath(result.target), error).type() != fs::file_type::not_found) {
        // Only a file of this user's is Quenby's to replace.
        const GuardedRead existing = readGuardedFile(result.target, MaxPictureSize, FileTrust::Owned);
        const bool ok = existing.outcome == GuardedRead::Outcome::Read;
        // Compared before the marker is looked for, so that a playlist copied as it is, which has
        // no marker, counts as unchanged on the next run.
        if (ok && existing.data == rewritten.data) {
            result.outcome = PlaylistOutcome::Unchanged;
            return result;
        }
        if (!ok || !carriesMarker(existing.data, marker)) {
            result.outcome = PlaylistOutcome::Kept;
            result.reason =
                tr("a file that Quenby did not write stands at %1; it is left as it is").arg(result.target);
            return result;
        }
        replace = true;
    }
    // A dry run has made every check by now and reports Written without creating the folder or the
    // file.
    if (!copying.dryRun) {
        const Path target(result.target);
        Result<> written = createOutputFolder(target.folder());
        if (written)
            written = writeWholeFile(target, rewritten.data, replace, result.warnings);
        if (!written) {
            result.reason = written.reason();
            return result;
        }
    }
    result.outcome = PlaylistOutcome::Written;
    return result;
}

// Only for the kept-in-step copy: the marker is computed from the path alone, with an empty
// source, which works only when copying.mirror is set.
QList<PlaylistResult> removeStalePlaylists(const QStringList& inCopy, const QList<GatheredSource>& playlists,
                                           const PlaylistCopying& copying)
{
    // Compared in one spelling of the delimiters, as the mirror finds the copy's playlists.
    QSet<QString> current;
    for (const GatheredSource& playlist : playlists)
        current.insert(withSlashDelimiters(playlistTarget(playlist, copying)));
    QList<PlaylistResult> results;
    for (const QString& path : inCopy) {
        if (current.contains(withSlashDelimiters(path)))
            continue;
        // The marker holds the playlist's place in the copy, so one that the user moved from Rock
        // to Jazz no longer matches and is left alone. Files passed over here get no result.
        const GuardedRead existing = readGuardedFile(path, MaxPictureSize, FileTrust::Owned);
        if (existing.outcome != GuardedRead::Outcome::Read ||
            !carriesMarker(existing.data, markerFor({}, path, copying)))
            continue;
        PlaylistResult result;
        result.target = path;
        result.outcome = PlaylistOutcome::Removed;
        if (!copying.dryRun) {
            if (const Result<> removed = removeFileIfPresent(Path(path)); !removed) {
                result.outcome = PlaylistOutcome::Failed;
                result.reason = removed.reason();
            } else {
                // The folders it leaves empty go with it, as those an MP3 leaves do.
                removeEmptyFolders(folderOfPath(path), copying.output.folder);
            }
        }
        results.append(result);
    }
    return results;
}
