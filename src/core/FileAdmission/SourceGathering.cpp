#include "SourceGathering.h"

#include "FileAdmission.h"
#include "FilePath.h"
#include "ListedPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

class Gatherer
{
public:
    explicit Gatherer(bool Recursive) : FRecursive(Recursive) {}

    // True when the argument gave at least one file.
    bool add(const QString& Argument)
    {
        if (!PathNamesFolder(Argument))
            return take(Argument, QString());
        const QString name = QFileInfo(QDir::cleanPath(QFileInfo(Argument).absoluteFilePath())).fileName();
        return addFolder(Argument, FRecursive ? name : QString());
    }

    GatheredSources FResult;

private:
    bool take(const QString& File, const QString& RelativeFolder)
    {
        if (!IsAdmissibleFileName(File) || FListed.contains(File))
            return false;
        FListed.insert(File);
        FResult.sources.append({File, RelativeFolder});
        return true;
    }

    bool addFolder(const QString& Folder, const QString& RelativeFolder)
    {
        bool tookAny = false;
        for (const QString& file : ListFolderFiles(Folder))
            tookAny = take(file, RelativeFolder) || tookAny;
        if (!FRecursive)
            return tookAny;
        // A folder reached again through a link is a loop, or a copy of what is already taken.
        const QString identity = QFileInfo(Folder).canonicalFilePath();
        if (FVisited.contains(identity))
            return tookAny;
        FVisited.insert(identity);
        for (const QString& sub : ListSubFolders(Folder)) {
            if (FVisited.contains(QFileInfo(sub).canonicalFilePath()))
                continue;
            tookAny = addFolder(sub, JoinPath(RelativeFolder, ExtractFileName(sub))) || tookAny;
        }
        return tookAny;
    }

    bool FRecursive;
    ListedPaths FListed;
    QSet<QString> FVisited;
};

} // namespace

GatheredSources GatherSources(const QStringList& Arguments, bool Recursive)
{
    Gatherer gatherer(Recursive);
    for (const QString& argument : Arguments)
        if (!gatherer.add(argument))
            gatherer.FResult.ignored.append(argument);
    return gatherer.FResult;
}
