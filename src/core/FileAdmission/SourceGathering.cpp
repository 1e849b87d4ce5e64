#include "SourceGathering.h"

#include "FileAdmission.h"
#include "FilePath.h"

#include <QDir>

SourceGatherer::SourceGatherer(ListedPaths& Listed, bool Recursive) : FListed(Listed), FRecursive(Recursive)
{
}

bool SourceGatherer::addPath(const QString& Path)
{
    if (!PathNamesFolder(Path))
        return addFile(Path);
    // Only strings are handled here: the folder's name keeps its bytes.
    const QString name = ExtractFileName(QDir::cleanPath(AbsoluteFilePath(Path)));
    return addFolder(Path, FRecursive ? name : QString());
}

bool SourceGatherer::addFile(const QString& Path)
{
    return take(Path, QString());
}

bool SourceGatherer::take(const QString& File, const QString& RelativeFolder)
{
    // Existence is not tested: a missing file fails later, in the batch, with its reason.
    if (!IsAdmissibleFileName(File) || FListed.contains(File))
        return false;
    FListed.insert(File);
    FResult.sources.append({File, RelativeFolder});
    return true;
}

bool SourceGatherer::addFolder(const QString& Folder, const QString& RelativeFolder)
{
    const FolderListing listing = ReadFolder(Folder);
    if (!listing.error.isEmpty())
        FResult.unreadable.append({Folder, listing.error});
    // A folder reached again through a link is a loop, or a copy of what is already taken.
    if (!listing.identity.isEmpty()) {
        if (FVisited.contains(listing.identity))
            return false;
        FVisited.insert(listing.identity);
    }
    bool tookAny = false;
    for (const QString& file : listing.files)
        tookAny = take(file, RelativeFolder) || tookAny;
    if (!FRecursive)
        return tookAny;
    for (const QString& sub : listing.folders)
        tookAny = addFolder(sub, JoinPath(RelativeFolder, ExtractFileName(sub))) || tookAny;
    return tookAny;
}

GatheredSources GatherSources(const QStringList& Arguments, bool Recursive)
{
    ListedPaths listed;
    SourceGatherer gatherer(listed, Recursive);
    QStringList ignored;
    for (const QString& argument : Arguments) {
        const qsizetype unreadable = gatherer.gathered().unreadable.size();
        // A folder that cannot be read is reported as such, not as one without FLAC files.
        if (!gatherer.addPath(argument) && gatherer.gathered().unreadable.size() == unreadable)
            ignored.append(argument);
    }
    GatheredSources result = gatherer.gathered();
    result.ignored = ignored;
    return result;
}
