#include "BatchPlan.h"

#include "FileNaming.h"
#include "FilePath.h"

#include <QSet>

namespace {

// "." followed by the target format's name in lower case.
const QString OutputExtension = QStringLiteral(".mp3");

// The form under which two names are one file on a disk that ignores case.
QString nameKey(const QString& Path)
{
    return PathKey(Path).toCaseFolded();
}

} // namespace

QString WantedDestination(const GatheredSource& Source, const OutputChoice& Output)
{
    if (Output.sameFolder)
        return ReplaceExtension(Source.path, OutputExtension);
    const QString folder =
        Source.relativeFolder.isEmpty() ? Output.folder : JoinPath(Output.folder, Source.relativeFolder);
    return JoinPath(folder, ReplaceExtension(ExtractFileName(Source.path), OutputExtension));
}

QList<ConversionRequest> planConversions(const QList<GatheredSource>& Sources, const BatchSettings& Settings)
{
    QList<ConversionRequest> requests;
    requests.reserve(Sources.size());
    QSet<QString> wanted;
    for (const GatheredSource& source : Sources) {
        ConversionRequest request;
        request.source = source.path;
        request.destination = WantedDestination(source, Settings.output);
        request.existing = Settings.existing;
        request.mode = Settings.mode;
        request.value = Settings.value;
        request.highQuality = Settings.highQuality;
        request.withTags = Settings.withTags;
        wanted.insert(nameKey(request.destination));
        requests.append(request);
    }
    if (Settings.existing == ExistingOutput::Number)
        return requests;

    // Every wanted name is known before one is changed, so a numbered form never takes the name
    // that another source wants for itself.
    QSet<QString> given;
    for (ConversionRequest& request : requests) {
        if (!given.contains(nameKey(request.destination))) {
            given.insert(nameKey(request.destination));
            continue;
        }
        for (int number = 2;; ++number) {
            const QString numbered = MakeNumberedFileName(request.destination, number);
            const QString key = nameKey(numbered);
            if (!wanted.contains(key) && !given.contains(key)) {
                request.destination = numbered;
                given.insert(key);
                break;
            }
        }
    }
    return requests;
}
