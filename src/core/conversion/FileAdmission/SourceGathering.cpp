#include "conversion/FileAdmission/SourceGathering.h"

#include "conversion/FileAdmission/FileAdmission.h"
#include "platform/Paths/FilePath.h"

#include <QDir>
#include <QHash>
#include <QSet>

SourceGatherer::SourceGatherer(ListedPaths& listed, bool recursive, SourceFormats formats)
    : FListed(listed), FRecursive(recursive), FFormats(formats)
{
}

bool givesFolderContents(const QString& folder)
{
    const QString slashed = withSlashDelimiters(folder);
    return slashed.endsWith(u'/') || slashed.endsWith(QStringLiteral("/."));
}

QString absoluteSourcePath(const QString& path)
{
    // Windows' absolute form drops a trailing delimiter.
    const QString absolute = absoluteFilePath(path);
    return givesFolderContents(path) && !givesFolderContents(absolute)
               ? IncludeTrailingPathDelimiter(absolute)
               : absolute;
}

bool SourceGatherer::addPath(const QString& path)
{
    if (!pathNamesFolder(path))
        return addFile(path);
    // Only strings are handled here: the folder's name keeps its bytes.
    const QString name =
        givesFolderContents(path) ? QString() : ExtractFileName(QDir::cleanPath(absoluteFilePath(path)));
    FFolderGiven = path;
    const bool found = addFolder(path, FRecursive ? name : QString());
    FFolderGiven.clear();
    return found;
}

bool SourceGatherer::addFile(const QString& path)
{
    return take(path, QString());
}

bool SourceGatherer::take(const QString& file, const QString& relativeFolder)
{
    // Existence is not tested: a missing file fails later, in the batch, with its reason.
    const bool copied = FFormats != SourceFormats::Flac && isLossyAudioFileName(file);
    if (!copied && !isAdmissibleFileName(file, FFormats))
        return false;
    if (FListed.contains(file))
        return true;
    FListed.insert(file);
    (copied ? FResult.copies : FResult.sources).append({file, relativeFolder, FFolderGiven});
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
            FResult.playlists.append({file, relativeFolder, FFolderGiven});
        tookAny = take(file, relativeFolder) || tookAny;
    }
    if (!FRecursive)
        return tookAny;
    for (const QString& sub : listing.folders)
        // Relative folders name the copy's layout, with "/" on every system.
        tookAny = addFolder(sub, relativeFolder.isEmpty() ? ExtractFileName(sub)
                                                          : relativeFolder + u'/' + ExtractFileName(sub)) ||
                  tookAny;
    return tookAny;
}

namespace {

// Removes each file that an earlier entry already reaches (through a link). Only the paths whose
// file numbers meet are resolved: a library of thousands of files is not resolved part by part.
void removeRepeatedFiles(QList<GatheredSource>& files)
{
    QHash<QString, QString> firstWith; // file number -> the first path with it, until resolved
    QSet<QString> identities;          // of the paths resolved
    files.removeIf([&](const GatheredSource& file) {
        const QString number = fileNumber(file.path);
        if (number.isEmpty())
            return false;
        const auto first = firstWith.find(number);
        if (first == firstWith.end()) {
            firstWith.insert(number, file.path);
            return false;
        }
        if (!first->isEmpty()) {
            identities.insert(fileIdentity(*first));
            first->clear();
        }
        const QString identity = fileIdentity(file.path);
        if (identity.isEmpty())
            return false;
        if (identities.contains(identity))
            return true;
        identities.insert(identity);
        return false;
    });
}

} // namespace

GatheredSources gatherSources(const QStringList& arguments, bool recursive, SourceFormats formats)
{
    ListedPaths listed;
    SourceGatherer gatherer(listed, recursive, formats);
    QStringList ignored;
    QList<GatheredSource> namedPlaylists;
    for (const QString& argument : arguments) {
        if (isPlaylistFileName(argument) && !pathNamesFolder(argument)) {
            namedPlaylists.append({argument, QString()});
            continue;
        }
        const qsizetype unreadable = gatherer.gathered().unreadable.size();
        // A folder that cannot be read is reported as such, not as one without source files.
        if (!gatherer.addPath(argument) && gatherer.gathered().unreadable.size() == unreadable)
            ignored.append(argument);
    }
    GatheredSources result = gatherer.gathered();
    result.ignored = ignored;
    result.playlists += namedPlaylists;
    // A file reached again through a link, under a path of its own, is still converted once; a
    // playlist named directly and also found in a folder is copied once, where the folder puts it.
    removeRepeatedFiles(result.sources);
    removeRepeatedFiles(result.copies);
    removeRepeatedFiles(result.playlists);
    return result;
}
