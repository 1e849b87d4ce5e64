#include "conversion/Batch/BatchPlan.h"

#include "conversion/Conversion/FileNaming.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <memory>

namespace {

// "." followed by the target format's name in lower case.
const QString OutputExtension = QStringLiteral(".mp3");

} // namespace

namespace {

// A lossy file is copied under its own name; everything else becomes an MP3.
QString outputName(const QString& source)
{
    const QString name = ExtractFileName(source);
    return isLossyAudioFileName(name) ? name : replaceExtension(name, OutputExtension);
}

} // namespace

QString wantedDestination(const GatheredSource& source, const OutputChoice& output)
{
    if (output.sameFolder)
        return ExtractFilePath(source.path) + outputName(source.path);
    const QString folder =
        source.relativeFolder.isEmpty() ? output.folder : joinPath(output.folder, source.relativeFolder);
    return joinPath(folder, outputName(source.path));
}

namespace {

// Folder, or the nearest folder above it that exists (an output folder a dry run has not made):
// a probe in a missing folder would fail as if the disk refused the character.
std::filesystem::path existingFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::path path =
        std::filesystem::absolute(toFilesystemPath(folder.isEmpty() ? QStringLiteral(".") : folder), error);
    while (path.has_relative_path() && !std::filesystem::is_directory(path, error))
        path = path.parent_path();
    return path;
}

// What the disk of each output folder takes: each folder is asked once per character, and only
// about characters that a name to be made there holds.
class DiskQuestions
{
public:
    explicit DiskQuestions(const NameRules& rules) : FRules(rules) {}

    // How the names Parts (folder names below Folder, then the file's name) are fitted there.
    DiskNaming naming(const QString& folder, const QStringList& parts)
    {
        DiskNaming disk;
        disk.replacement = FRules.replacement;
        if (FRules.portable) {
            disk.refused = fatRefusedCharacters();
            disk.windowsNames = true;
            return disk;
        }
        for (const QChar c : fatRefusedCharacters())
            if (std::any_of(parts.begin(), parts.end(),
                            [c](const QString& part) { return part.contains(c); }) &&
                refuses(folder, c))
                disk.refused += c;
        // A disk that refuses FAT's characters keeps FAT's other rules too; asked only when
        // they would change a name.
        DiskNaming windows = disk;
        windows.windowsNames = true;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool file = i == parts.size() - 1;
            if (fitNameToDisk(parts[i], disk, file) != fitNameToDisk(parts[i], windows, file)) {
                disk.windowsNames = refuses(folder, QLatin1Char('?'));
                break;
            }
        }
        return disk;
    }

private:
    bool refuses(const QString& folder, QChar c)
    {
        auto known = FRefused[folder].constFind(c);
        if (known != FRefused[folder].constEnd())
            return *known;
        const bool refused = refusedNameCharacter(Path::fromNative(existingFolder(folder)), QString(c)) != 0;
        FRefused[folder].insert(c, refused);
        return refused;
    }

    const NameRules& FRules;
    QHash<QString, QHash<QChar, bool>> FRefused;
};

// The file name, in source's place in the output, fitted to the disk of its output folder.
QString fittedDestination(const GatheredSource& source, const QString& name, const OutputChoice& output,
                          DiskQuestions& questions, DiskNaming& disk)
{
    const QString base = output.sameFolder ? ExtractFilePath(source.path) : output.folder;
    QStringList parts;
    if (!output.sameFolder && !source.relativeFolder.isEmpty())
        parts = source.relativeFolder.split(QLatin1Char('/'));
    parts.append(name);
    disk = questions.naming(base, parts);
    for (qsizetype i = 0; i < parts.size(); ++i)
        parts[i] = fitNameToDisk(parts[i], disk, i == parts.size() - 1);
    const QString fittedName = parts.takeLast();
    if (output.sameFolder)
        return base + fittedName;
    return joinPath(parts.isEmpty() ? output.folder : joinPath(output.folder, parts.join(QLatin1Char('/'))),
                    fittedName);
}

} // namespace

QString outputPathFor(const GatheredSource& file, const OutputChoice& output, const NameRules& names)
{
    const QString name = ExtractFileName(file.path);
    if (!names.fit)
        return output.sameFolder
                   ? file.path
                   : joinPath(file.relativeFolder.isEmpty() ? output.folder
                                                            : joinPath(output.folder, file.relativeFolder),
                              name);
    DiskQuestions questions(names);
    DiskNaming disk;
    return fittedDestination(file, name, output, questions, disk);
}

QList<ConversionRequest> planConversions(const QList<GatheredSource>& sources, const BatchSettings& settings)
{
    QList<ConversionRequest> requests;
    requests.reserve(sources.size());
    QList<DiskNaming> disks;
    DiskQuestions questions(settings.names);
    QSet<QString> wanted;
    for (const GatheredSource& source : sources) {
        ConversionRequest request;
        request.source = source.path;
        request.destination = wantedDestination(source, settings.output);
        if (settings.names.fit) {
            DiskNaming disk;
            const QString fitted =
                fittedDestination(source, outputName(source.path), settings.output, questions, disk);
            if (fitted != request.destination)
                request.renamedFrom = std::exchange(request.destination, fitted);
            disks.append(disk);
        }
        request.copyAsIs = isLossyAudioFileName(source.path);
        request.existing = request.copyAsIs && settings.existing == ExistingOutput::Overwrite
                               ? ExistingOutput::Skip
                               : settings.existing;
        request.encoder = settings.encoder;
        request.engine = settings.engine;
        request.fullResolution = settings.fullResolution;
        request.tagging = settings.tagging;
        wanted.insert(outputNameKey(request.destination));
        requests.append(request);
    }

    // Every wanted name is known before one is changed, so a numbered form never takes the name
    // that another source wants for itself. A fitted name is numbered here whatever existing says:
    // names that became one are common, and a numbered form made at publishing could outgrow the
    // disk.
    if (settings.existing != ExistingOutput::Number || settings.names.fit) {
        QSet<QString> given;
        // A name that needed no fitting keeps it: the names that became it are numbered, never it.
        QList<qsizetype> order;
        for (const bool fitted : {false, true})
            for (qsizetype i = 0; i < requests.size(); ++i)
                if (requests[i].renamedFrom.isEmpty() != fitted)
                    order.append(i);
        for (const qsizetype i : order) {
            ConversionRequest& request = requests[i];
            // With Number only a fitted name is numbered here; the others as they publish.
            const bool planned =
                settings.existing != ExistingOutput::Number || !request.renamedFrom.isEmpty();
            if (!planned || !given.contains(outputNameKey(request.destination))) {
                given.insert(outputNameKey(request.destination));
                continue;
            }
            for (int number = 2;; ++number) {
                const QString numbered =
                    settings.names.fit ? makeFittedNumberedFileName(request.destination, number, disks[i])
                                       : MakeNumberedFileName(request.destination, number);
                const QString key = outputNameKey(numbered);
                if (!wanted.contains(key) && !given.contains(key)) {
                    request.destination = numbered;
                    given.insert(key);
                    break;
                }
            }
        }
        if (settings.names.fit)
            wanted.unite(given);
    }
    // Numbering at the moment of publishing passes over these, whichever file ends first.
    if (settings.numberPastWantedNames) {
        const auto wantedNames = std::make_shared<const QSet<QString>>(wanted);
        for (ConversionRequest& request : requests)
            request.wantedByOthers = wantedNames;
    }
    return requests;
}
