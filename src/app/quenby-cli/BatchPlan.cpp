/*
 * Gathers the FLAC files that the arguments name, in the order given, and works out where each MP3
 * goes. Folders and single files pass through the same filter, which drops unsuitable names and
 * paths already listed.
 */
#include "BatchPlan.h"

#include "FileAdmission.h"
#include "FileNaming.h"
#include "ListedPaths.h"

#include <QDir>

BatchPlan GatherSources(const QStringList& arguments)
{
    BatchPlan plan;
    ListedPaths listed;
    auto take = [&](const QString& file) {
        if (!IsAdmissibleFileName(file) || listed.contains(file))
            return false;
        listed.insert(file);
        plan.sources.append(file);
        return true;
    };
    for (const QString& argument : arguments) {
        bool tookAny = false;
        if (PathNamesFolder(argument)) {
            // take() stands before tookAny in the expression so that it runs for each file; the
            // other way round, the scan would take nothing after its first hit.
            for (const QString& file : ListFolderFiles(argument))
                tookAny = take(file) || tookAny;
        } else {
            tookAny = take(argument);
        }
        if (!tookAny)
            plan.ignored.append(argument);
    }
    return plan;
}

QString DestinationFor(const QString& Source, const QString& OutputFolder)
{
    const QString extension = QStringLiteral(".mp3");
    if (OutputFolder.isEmpty())
        return MakeUniqueFileName(ReplaceExtension(Source, extension));
    QString folder = OutputFolder;
    if (!folder.endsWith(QDir::separator()) && !folder.endsWith(QLatin1Char('/')))
        folder += QDir::separator();
    return MakeUniqueFileName(folder + ReplaceExtension(ExtractFileName(Source), extension));
}
