#include "BatchRunner.h"

#include "FileNaming.h"
#include "FilePath.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// "." followed by the target format's name in lower case.
const QString OutputExtension = QStringLiteral(".mp3");

// Qt decodes a file name that is not valid UTF-8 with U+FFFD for its bad bytes; such a name cannot
// be opened again. One that really holds U+FFFD exists under that spelling.
bool isUndecodableName(const QString& Path)
{
    return Path.contains(QChar(QChar::ReplacementCharacter)) && !QFileInfo::exists(Path) &&
           !QFileInfo(Path).isSymLink();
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

BatchRunner::BatchRunner(QList<GatheredSource> Sources, BatchSettings Settings, QObject* Parent)
    : QObject(Parent), FSources(std::move(Sources)), FSettings(std::move(Settings))
{
}

BatchRunner::BatchRunner(QList<ConversionRequest> requests, int jobs, QObject* parent)
    : QObject(parent), FRequests(std::move(requests))
{
    FSettings.jobs = jobs;
}

BatchRunner::~BatchRunner()
{
    cancel();
    for (std::thread& worker : FWorkers)
        worker.join();
}

void BatchRunner::start()
{
    const int workers = std::max(1, std::min(FSettings.jobs, count()));
    FRunning = workers;
    for (int i = 0; i < workers; ++i)
        FCancelRequests.push_back(std::make_unique<CancelRequest>());
    for (int i = 0; i < workers; ++i)
        FWorkers.emplace_back(&BatchRunner::work, this, i);
}

void BatchRunner::cancel()
{
    FCancelled = true;
    for (const auto& request : FCancelRequests)
        request->request();
}

void BatchRunner::work(int Worker)
{
    const CancelRequest& cancelRequest = *FCancelRequests[static_cast<std::size_t>(Worker)];
    for (;;) {
        const int index = FNext.fetch_add(1);
        if (index >= count() || FCancelled)
            break;
        Q_EMIT fileStarted(index);
        Q_EMIT fileFinished(index, convert(index, cancelRequest));
    }
    // The last worker to stop says the batch is over.
    if (FRunning.fetch_sub(1) == 1)
        Q_EMIT finished();
}

ConversionResult BatchRunner::convert(int Index, const CancelRequest& Cancel)
{
    const auto progress = [this, Index](std::int64_t position, std::int64_t length) {
        Q_EMIT fileProgress(Index, position, length);
    };
    if (!FRequests.isEmpty())
        return convertFile(FRequests.at(Index), progress, Cancel);
    const GatheredSource& source = FSources.at(Index);
    ConversionResult result;
    if (isUndecodableName(source.path)) {
        result.error.kind = ConversionError::Kind::InvalidName;
        return result;
    }

    ConversionRequest request;
    request.source = source.path;
    request.destination = WantedDestination(source, FSettings.output);
    request.existing = FSettings.existing;
    request.mode = FSettings.mode;
    request.value = FSettings.value;
    request.highQuality = FSettings.highQuality;
    request.tagging = FSettings.tagging;

    // The folders of a rebuilt tree are made as they are needed.
    const QString folder = ExtractFilePath(request.destination);
    if (!folder.isEmpty() && !CreateOutputFolder(folder, result.error.detail)) {
        result.error.kind = ConversionError::Kind::CannotCreateFolder;
        return result;
    }

    return convertFile(
        request,
        [this, Index](std::int64_t position, std::int64_t length) {
            Q_EMIT fileProgress(Index, position, length);
        },
        Cancel);
}
