/*
 * Looks at the folders of a copy and clears away those left empty. Names are compared through
 * copyFolderKey, by which topFolderOf matches the first part of a target with the source folders;
 * its result is the kind of limit that removeEmptyFolders takes as stop while it climbs.
 */
#include "library/Mirror/MirrorFolders.h"

#include "conversion/Conversion/TemporaryOutput.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

} // namespace

QString standingReason(const QString& path, Standing standing)
{
    switch (standing) {
    case Standing::Folder:
        return tr("A folder stands at %1; it is left as it is.").arg(path);
    case Standing::Link:
        return tr("A link stands at %1; it is left as it is.").arg(path);
    case Standing::Regular:
    case Standing::Reservation:
        return tr("A file that Quenby did not make here stands at %1 (your own, one you copied or moved, "
                  "or one from another copy); it is left as it is.")
            .arg(path);
    case Standing::Nothing:
    case Standing::Other:
        break;
    }
    return tr("Something that is not a file stands at %1; it is left as it is.").arg(path);
}

Standing standingAt(const QString& path)
{
    std::error_code error;
    // The error is not looked at: a status that cannot be had matches none of the named types and
    // falls to Other, so such a name is not taken for a free one.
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

QString copyFolderKey(const QString& folder)
{
    // The trailing delimiter goes first, since "/data/Music/" would otherwise end in an empty file
    // name; without it the key comes from "Music".
    return ExtractFileName(withoutTrailingDelimiter(pathKey(folder)));
}

QString topFolderOf(const QString& target, const MirrorSettings& settings)
{
    // For DEST/Music/A/01.mp3 the top is "Music": DEST/Music is returned if a folder given by name
    // has that key, else DEST.
    const QString top = pathBelow(target, settings.destination).section(u'/', 0, 0);
    if (top.isEmpty())
        return settings.destination;
    const QString key = copyFolderKey(top);
    for (const QString& folder : settings.sourceFolders)
        if (!givesFolderContents(folder) && copyFolderKey(folder) == key)
            return joinPath(settings.destination, top);
    return settings.destination;
}

bool isEmptyFolder(const QString& folder)
{
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        if (!isTemporaryOutputName(entry->path().filename()))
            return false;
    // A folder that could not be read to its end does not count as empty.
    return !error;
}

void removeEmptyFolders(QString folder, const QString& stop)
{
    folder = withoutTrailingDelimiter(folder);
    // From DEST/Music/A/B with DEST/Music as stop, B goes, then A; at DEST/Music nothing is left
    // below stop and the loop ends.
    while (!pathBelow(folder, stop).isEmpty()) {
        removeAbandonedTemporaryOutputs(Path(folder));
        std::error_code error;
        // Removes a folder only when it is empty, so anything left in it ends the climb, as does a
        // failure or a folder already gone.
        if (!fs::remove(toFilesystemPath(folder), error))
            return;
        folder = folderOfPath(folder);
    }
}
