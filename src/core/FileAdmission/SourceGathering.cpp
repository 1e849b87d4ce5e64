#include "SourceGathering.h"

#include "FileAdmission.h"
#include "FilePath.h"

#include <QDir>

SourceGatherer::SourceGatherer(ListedPaths& listed, bool recursive) : FListed(listed), FRecursive(recursive)
{
}

bool SourceGatherer::addPath(const QString& path)
{
    if (!pathNamesFolder(path))
        return addFile(path);
    // Only strings are handled here: the folder's name keeps its bytes.
    const QString name = ExtractFileName(QDir::cleanPath(absoluteFilePath(path)));
    return addFolder(path, FRecursive ? name : QString());
}

bool SourceGatherer::addFile(const QString& path)
{
    return take(path, QString());
}

bool SourceGatherer::take(const QString& file, const QString& relativeFolder)
{
    // Existence is not tested: a missing file fails later, in the batch, with its reason.
    if (!isAdmissibleFileName(file))
        return false;
    if (FListed.contains(file))
        return true;
    FListed.insert(file);
    FResult.sources.append({file, relativeFolder});
    return true;
}

bool SourceGatherer::addFolder(const QString& folder, const QString& relativeFolder)
{
    const FolderListing listing = readFolder(folder);
    if (!listing.error.isEmpty())
        FResult.unreadable.append({folder, listing.error});
    // A folder reached again through a link is a loop, or a copy of what is already taken.
    if (!listing.identity.isEmpty()) {
        if (FVisited.contains(listing.identity))
            return true;
        FVisited.insert(listing.identity);
    }
    bool tookAny = false;
    for (const QString& file : listing.files) {
        if (isPlaylistFileName(file))
            FResult.playlists.append({file, relativeFolder});
        tookAny = take(file, relativeFolder) || tookAny;
    }
    if (!FRecursive)
        return tookAny;
    for (const QString& sub : listing.folders)
        // Relative folders name the copy's layout, with "/" on every system.
        tookAny = addFolder(sub, relativeFolder + u'/' + ExtractFileName(sub)) || tookAny;
    return tookAny;
}

GatheredSources gatherSources(const QStringList& arguments, bool recursive)
{
    ListedPaths listed;
    SourceGatherer gatherer(listed, recursive);
    QStringList ignored;
    QList<GatheredSource> namedPlaylists;
    for (const QString& argument : arguments) {
        if (isPlaylistFileName(argument) && !pathNamesFolder(argument)) {
            namedPlaylists.append({argument, QString()});
            continue;
        }
        const qsizetype unreadable = gatherer.gathered().unreadable.size();
        // A folder that cannot be read is reported as such, not as one without FLAC files.
        if (!gatherer.addPath(argument) && gatherer.gathered().unreadable.size() == unreadable)
            ignored.append(argument);
    }
    GatheredSources result = gatherer.gathered();
    result.ignored = ignored;
    result.playlists += namedPlaylists;
    // A file reached again through a link, under a path of its own, is still converted once.
    QSet<QString> identities;
    result.sources.removeIf([&identities](const GatheredSource& source) {
        const QString identity = fileIdentity(source.path);
        if (identity.isEmpty())
            return false;
        if (identities.contains(identity))
            return true;
        identities.insert(identity);
        return false;
    });
    // A playlist named directly and also found in a folder is copied once, where the folder puts it.
    QSet<QString> playlists;
    result.playlists.removeIf([&playlists](const GatheredSource& playlist) {
        const QString identity = fileIdentity(playlist.path);
        if (identity.isEmpty())
            return false;
        if (playlists.contains(identity))
            return true;
        playlists.insert(identity);
        return false;
    });
    return result;
}
