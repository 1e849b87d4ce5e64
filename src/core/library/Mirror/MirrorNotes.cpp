/*
 * Keeps two small text files in the destination, through which one run hands unfinished work to
 * the next. prepareMirror clears what the plan lists as left over, then notes the folders that the
 * plan's removals may empty and, with ReplayGain, the albums to bring in step; finishMirror
 * deletes or rewrites these notes afterwards. Both have one format: the copy's identity on the
 * first line, then one percent-encoded folder per line, relative to the destination.
 * readFolderNote reads that format back and takes nothing from a note that carries another
 * identity.
 */
#include "library/Mirror/MirrorNotes.h"

#include "conversion/Conversion/TemporaryOutput.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorFolders.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// Writes the note of copyId at name, naming folders (below DEST); none removes it. Without the
// note the next run only does more work, or leaves what a kill stopped: no reason to fail this one.
void writeFolderNote(const QString& destination, const QString& name, const QString& copyId,
                     const QSet<QString>& folders)
{
    const Path path = Path(destination) / name;
    if (folders.isEmpty()) {
        (void)removeFileIfPresent(path);
        return;
    }
    QStringList sorted(folders.cbegin(), folders.cend());
    // A QSet has no fixed order; sorted, the same folders give the same text.
    sorted.sort();
    // Percent-encoding turns a line break within a name into %0A, so '\n' can end each entry,
    // while '/' stays as it is: below /m, the folder /m/A B/C becomes the line A%20B/C.
    QByteArray data = copyId.toLatin1() + '\n';
    for (const QString& folder : std::as_const(sorted))
        data += encodeFileName(pathBelow(folder, destination)).toPercentEncoding("/") + '\n';
    QStringList warnings;
    (void)writeWholeFile(path, data, true, warnings);
}

} // namespace

QStringList readFolderNote(const QString& destination, const QString& name, const QString& copyId,
                           QStringList& warnings)
{
    const std::optional<QByteArray> data = readOwnRecord(Path(destination) / name, MaxRecordSize, warnings);
    // An empty copyId must stop here: it would equal an empty first line below, and the note would
    // pass as this copy's.
    if (copyId.isEmpty() || !data)
        return {};
    const QList<QByteArray> lines = data->split('\n');
    if (QString::fromUtf8(lines.first()) != copyId)
        return {};
    QStringList folders;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The '\n' after the last entry makes split return an empty last element: "id\nA\n" gives
        // "id", "A" and "".
        if (lines[i].isEmpty())
            continue;
        // Decoded before the check, not after: %2E%2E/x reads as ../x only once it is decoded.
        const QString relative = decodeFileName(QByteArray::fromPercentEncoding(lines[i]));
        if (isPathBelow(relative))
            folders.append(joinPath(destination, relative));
        else
            warnings.append(tr("%1 names %2, which is not a folder of the copy; it is ignored")
                                .arg(joinPath(destination, name), relative));
    }
    return folders;
}

void prepareMirror(const MirrorPlan& plan, const MirrorSettings& settings)
{
    for (const QString& folder : plan.abandonedFolders)
        removeAbandonedTemporaryOutputs(Path(folder));
    // The plan was made earlier, so each folder is tested again for being empty now.
    for (const QString& folder : plan.emptiedFolders)
        if (isEmptyFolder(folder))
            removeEmptyFolders(folder, topFolderOf(folder, settings));
    QSet<QString> emptied;
    for (const MirrorItem& item : plan.items) {
        // A move with replace set is not a removal: its from is the target's own file under
        // another spelling.
        const bool removes = item.action == MirrorAction::Remove || item.action == MirrorAction::RemoveArt ||
                             item.action == MirrorAction::RemoveAudio ||
                             (item.action == MirrorAction::Move && !item.replace);
        if (!removes)
            continue;
        const QString removed = item.action == MirrorAction::Move ? item.from : item.target;
        const QString top = topFolderOf(removed, settings);
        // Notes every folder from the file's own up to, but without, top, as an emptied folder may
        // leave its parent empty too. With top /m/L, removing /m/L/A/B/x.mp3 notes /m/L/A/B and
        // /m/L/A.
        for (QString folder = folderOfPath(removed); !pathBelow(folder, top).isEmpty();
             folder = folderOfPath(folder))
            emptied.insert(folder);
    }
    // Without the note, only a kill right after a removal leaves an empty folder.
    if (!emptied.isEmpty())
        writeFolderNote(settings.destination, EmptiedNoteName, plan.copyId, emptied);
    if (settings.loudness.replayGain) {
        // The albums a stopped run left are joined in, since writing the note replaces the old one
        // and would lose them.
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
        // A move changes two albums, the one it leaves and the one it joins: from A/1.mp3 to
        // B/1.mp3 gives both A and B.
        case MirrorAction::Move:
            folders.insert(folderOfPath(item.from));
            [[fallthrough]];
        case MirrorAction::Convert:
        case MirrorAction::Reconvert:
        case MirrorAction::Retag:
        case MirrorAction::Remove:
            folders.insert(folderOfPath(item.target));
            break;
        // These leave the copy's MP3s as they are, so no album figures change. Without a default,
        // compilers can warn when a new action is not sorted in here.
        case MirrorAction::Unchanged:
        case MirrorAction::CopyArt:
        case MirrorAction::RemoveArt:
        case MirrorAction::CopyAudio:
        case MirrorAction::AudioUnchanged:
        case MirrorAction::RemoveAudio:
        case MirrorAction::Fail:
            break;
        }
    return folders;
}

void finishMirror(const MirrorPlan& plan, const MirrorSettings& settings,
                  const QSet<QString>* unfinishedAlbums)
{
    const Path destination(settings.destination);
    (void)removeFileIfPresent(destination / EmptiedNoteName);
    // With ReplayGain off, an album note of an earlier run goes as well. With it on, an empty set
    // also deletes the note, through writeFolderNote, while null leaves what prepareMirror wrote.
    if (!settings.loudness.replayGain)
        (void)removeFileIfPresent(destination / AlbumNoteName);
    else if (unfinishedAlbums != nullptr)
        writeFolderNote(settings.destination, AlbumNoteName, plan.copyId, *unfinishedAlbums);
}
