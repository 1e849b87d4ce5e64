#include "BatchPlan.h"

#include "FileNaming.h"
#include "FilePath.h"

#include <QSet>

#include <memory>

namespace {

// "." followed by the target format's name in lower case.
const QString OutputExtension = QStringLiteral(".mp3");

} // namespace

QString wantedDestination(const GatheredSource& source, const OutputChoice& output)
{
    if (output.sameFolder)
        return replaceExtension(source.path, OutputExtension);
    const QString folder =
        source.relativeFolder.isEmpty() ? output.folder : joinPath(output.folder, source.relativeFolder);
    return joinPath(folder, replaceExtension(ExtractFileName(source.path), OutputExtension));
}

QList<ConversionRequest> planConversions(const QList<GatheredSource>& sources, const BatchSettings& settings)
{
    QList<ConversionRequest> requests;
    requests.reserve(sources.size());
    QSet<QString> wanted;
    for (const GatheredSource& source : sources) {
        ConversionRequest request;
        request.source = source.path;
        request.destination = wantedDestination(source, settings.output);
        request.existing = settings.existing;
        request.encoder = settings.encoder;
        request.tagging = settings.tagging;
        wanted.insert(outputNameKey(request.destination));
        requests.append(request);
    }
    // Numbering at the moment of publishing passes over these, whichever file ends first.
    if (settings.numberPastWantedNames) {
        const auto wantedNames = std::make_shared<const QSet<QString>>(wanted);
        for (ConversionRequest& request : requests)
            request.wantedByOthers = wantedNames;
    }
    if (settings.existing == ExistingOutput::Number)
        return requests;

    // Every wanted name is known before one is changed, so a numbered form never takes the name
    // that another source wants for itself.
    QSet<QString> given;
    for (ConversionRequest& request : requests) {
        if (!given.contains(outputNameKey(request.destination))) {
            given.insert(outputNameKey(request.destination));
            continue;
        }
        for (int number = 2;; ++number) {
            const QString numbered = MakeNumberedFileName(request.destination, number);
            const QString key = outputNameKey(numbered);
            if (!wanted.contains(key) && !given.contains(key)) {
                request.destination = numbered;
                given.insert(key);
                break;
            }
        }
    }
    return requests;
}
