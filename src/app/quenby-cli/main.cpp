// quenby-cli: converts FLAC files to MP3 files from the command line, with the same batch runner,
// naming and admission rules as the window, on every processor by default.

#include "AlbumTagging.h"
#include "CliOptions.h"
#include "CliProfiles.h"
#include "ConsoleOutput.h"
#include "MirrorRun.h"
#include "PlaylistRun.h"
#include "ProgressDisplay.h"
#include "RunWithProgress.h"
#include "TerminalOutput.h"
#include "TerminalText.h"
#include "conversion/Batch/AudioLibrarySession.h"
#include "conversion/Batch/BatchRunner.h"
#include "conversion/Batch/SizeBudget.h"
#include "conversion/Conversion/FileSize.h"
#include "conversion/Conversion/OutputFolder.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "conversion/FileAdmission/SourceSummary.h"
#include "library/Mirror/Mirror.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"
#include "platform/ThreadExit/ThreadExit.h"
#include "tags/Covers/CoverCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString Description = QStringLiteral(
    "Converts FLAC files to MP3 files with the LAME encoder (variable bitrate, quality 5, unless told\n"
    "otherwise), carrying the tags and the front cover over. Each MP3 goes next to its source, or into\n"
    "the output folder. Folders are scanned for FLAC files, with -r also their sub-folders.\n"
    "\n"
    "Examples:\n"
    "  quenby-cli song.flac                          song.mp3 next to it\n"
    "  quenby-cli -r -o ~/MP3 ~/Music                ~/MP3/Music/Artist/Album/01 Song.mp3, ...\n"
    "  quenby-cli --mirror -o ~/MP3 ~/Music          the same, and each later run brings ~/MP3 in step:\n"
    "                                                only what changed is converted, re-tagged, moved\n"
    "                                                or removed\n"
    "  quenby-cli --cbr 320 --no-tags album/         constant 320 kbit/s, no tags\n"
    "  quenby-cli --profile car --mirror --include genre=Rock --max-size 16G -o /media/stick ~/Music\n"
    "                                                a car stick of rock only, whole albums up to 16 GiB\n"
    "  quenby-cli --mirror --exclude 'Audiobooks/**' -o ~/MP3 ~/Music\n"
    "                                                all but Audiobooks; MP3s made of it before go\n"
    "\n"
    "Exit status: 0 all converted (or skipped), 1 some failed, 2 usage error,\n"
    "130 interrupted (Ctrl+C), 143 terminated, 129 hung up.\n");

void usageError(const QString& message)
{
    writeLine(stderr, QStringLiteral("quenby-cli: %1 (see --help)").arg(message));
}

// The command line read; an exit status when the program ends here (help, version, an error).
std::optional<int> readOptions(const QStringList& arguments, CliOptions& options)
{
    QString problem = parseCliOptions(arguments, options);
    if (problem.isEmpty())
        problem = applyCliProfile(cliProfilesFile(), options);
    if (!problem.isEmpty()) {
        usageError(problem);
        return UsageError;
    }
    if (options.help) {
        writeLine(stdout, QStringLiteral("Usage: quenby-cli [options] FILE|FOLDER...\n\n") + Description +
                              u'\n' + cliHelpText().section(u'\n', 2));
        return Done;
    }
    if (options.version) {
        writeLine(stdout, QStringLiteral("quenby-cli %1").arg(QCoreApplication::applicationVersion()));
        return Done;
    }
    if (options.listProfiles) {
        QList<CliProfile> profiles;
        if (const QString fault = readCliProfiles(cliProfilesFile(), profiles); !fault.isEmpty()) {
            usageError(fault);
            return UsageError;
        }
        writeLine(stdout, cliProfilesText(profiles, cliProfilesFile()));
        return Done;
    }
    if (options.arguments.isEmpty()) {
        usageError(QStringLiteral("no files given"));
        return UsageError;
    }
    return std::nullopt;
}

// The sources the arguments name. Arguments that give nothing and folders that cannot be read are
// named on standard error; an exit status when there is nothing to convert.
std::optional<int> gather(const CliOptions& options, GatheredSources& gathered)
{
    gathered = gatherSources(options.arguments, options.recursive, options.formats);
    // A playlist named directly goes into the output folder; without one it names nothing to do.
    if (!options.outputFolderGiven || !options.playlists)
        for (const QString& argument : options.arguments)
            if (isPlaylistFileName(argument) && !pathNamesFolder(argument))
                gathered.ignored.append(argument);
    const QString sourceKinds =
        options.formats == SourceFormats::Flac ? QStringLiteral("FLAC") : QStringLiteral("FLAC, WAV or AIFF");
    for (const QString& argument : gathered.ignored)
        writeLine(stderr, QStringLiteral("quenby-cli: ignored (no %1 file): %2")
                              .arg(sourceKinds, escapeForTerminal(argument)));
    for (const UnreadableFolder& folder : gathered.unreadable)
        writeLine(stderr, QStringLiteral("quenby-cli: cannot read the folder %1: %2")
                              .arg(escapeForTerminal(folder.path), folder.reason));
    // Lossy files are copied into an output folder only: beside themselves they are there already.
    if (!options.outputFolderGiven)
        gathered.copies.clear();
    const qsizetype found = gathered.sources.size() + gathered.copies.size();
    if (!options.selection.isEmpty()) {
        gathered.sources.removeIf([&](const GatheredSource& source) {
            return !options.selection.takes(
                pathBelowGivenFolder(source.relativeFolder, ExtractFileName(source.path)),
                [&] { return readSourceSummary(source.path, false).tags; });
        });
        // A copied file has no Vorbis comments for a tag condition.
        gathered.copies.removeIf([&](const GatheredSource& copy) {
            return !options.selection.takes(
                pathBelowGivenFolder(copy.relativeFolder, ExtractFileName(copy.path)),
                [] { return SelectionTags(); });
        });
    }
    if (!gathered.sources.isEmpty() || !gathered.copies.isEmpty())
        return std::nullopt;
    if (found > 0) {
        writeLine(stderr, QStringLiteral("quenby-cli: nothing to convert; --include and --exclude leave out "
                                         "all %1 file(s)")
                              .arg(found));
        return Done;
    }
    const QString hint = options.recursive ? QString() : subFolderHint(options.arguments);
    writeLine(stderr, hint.isEmpty() ? QStringLiteral("quenby-cli: nothing to convert")
                                     : QStringLiteral("quenby-cli: nothing to convert; %1").arg(hint));
    // A folder that could not be read failed; nothing named at all is a usage error.
    return gathered.unreadable.isEmpty() ? UsageError : SomeFailed;
}

// With --max-size, the requests of the albums that do not fit taken out, and their sources; the
// summary's words for them.
QString fitInMaxSize(const CliOptions& options, QList<ConversionRequest>& requests, GatheredSources& gathered)
{
    if (options.maxSize <= 0)
        return {};
    QList<BudgetedFile> files;
    for (const ConversionRequest& request : requests) {
        std::int64_t bytes = GetFileSizeByPath(request.copyAsIs ? request.source : request.destination);
        if (bytes == 0 && !request.copyAsIs)
            bytes = estimatedMp3Size(readSourceSummary(request.source, options.settings.tagging.pictures),
                                     options.settings.encoder, options.settings.tagging);
        files.append({folderOfPath(request.source), bytes});
    }
    const QStringList over = albumsOverBudget(files, options.maxSize);
    const QSet<QString> outFolders(over.cbegin(), over.cend());
    requests.removeIf(
        [&](const ConversionRequest& request) { return outFolders.contains(folderOfPath(request.source)); });
    for (QList<GatheredSource>* found : {&gathered.sources, &gathered.copies})
        found->removeIf(
            [&](const GatheredSource& source) { return outFolders.contains(folderOfPath(source.path)); });
    return reportLeftOutAlbums(over, options.maxSize);
}

// The output folder made, when one is given; an exit status when it cannot be.
std::optional<int> makeOutputFolder(const CliOptions& options)
{
    if (!options.outputFolderGiven)
        return std::nullopt;
    const Result<> created = createOutputFolder(Path(options.settings.output.folder));
    if (created)
        return std::nullopt;
    writeLine(stderr, QStringLiteral("quenby-cli: cannot create the output folder %1")
                          .arg(escapeForTerminal(created.reason())));
    return UsageError;
}

struct Tally
{
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    int upToDate = 0;
    int cancelled = 0; // stopped unfinished, their temporary files removed
    int renamed = 0;   // names fitted to the disk
    int copied = 0;    // lossy files copied as they are
    // Each source and the MP3 that now stands for it (made, kept or up to date), for playlists.
    QList<std::pair<QString, QString>> published;
};

// A request's preparation, on the batch's worker, so that the sources' metadata is read in
// parallel and while other files encode. Each MP3 made with tags records what it was made from;
// an MP3 that Quenby made from the very same source, options and tags at the wanted name is up to
// date (false, with result saying so), and converting it again would only add a numbered copy.
bool markOrFindUpToDate(ConversionRequest& request, ConversionResult& result)
{
    if (!request.tagging.sourceTags && !request.tagging.pictures)
        return true;
    const QString mark = plainConversionMark(request);
    if (request.existing == ExistingOutput::Number && isUpToDate(request, mark)) {
        // What a run killed while it wrote there left goes, as a conversion into the folder would
        // remove it.
        removeAbandonedTemporaryOutputsOnce(Path(request.destination).folder());
        result.upToDate = true;
        return false;
    }
    if (!mark.isEmpty())
        request.tagging.userText.append({MarkMadeFrom, mark});
    return true;
}

// Which requests need no converting, found before the batch starts (markOrFindUpToDate's work,
// done at once for every file): a batch's loudness plan must know which files of an album will
// not be converted.
QList<bool> findUpToDate(QList<ConversionRequest>& requests, Tally& tally)
{
    QList<bool> upToDate;
    for (ConversionRequest& request : requests) {
        ConversionResult result;
        upToDate.append(!markOrFindUpToDate(request, result));
        if (upToDate.last()) {
            ++tally.upToDate;
            writeLine(stdout, QStringLiteral("up to date: %1").arg(escapeForTerminal(request.source)));
            tally.published.append({request.source, request.destination});
        }
    }
    return upToDate;
}

// A gain to apply must be known before the first sample is encoded, and so must the true peak
// that holds it back: those files (for an album gain, their albums' files) are measured first, in a
// decode pass of their own, as are the files an album tagged later needs and does not convert.
void measureWhatMustBeKnownFirst(QList<ConversionRequest>& requests, LoudnessPlan& plan,
                                 const QList<bool>& upToDate, int jobs)
{
    const QList<int> first = needMeasuringFirst(requests, plan, upToDate);
    if (first.isEmpty())
        return;
    writeLine(stderr,
              QStringLiteral("quenby-cli: measuring the loudness of %1 file(s) first").arg(first.size()));
    QStringList warnings;
    measureFirst(requests, plan, first, upToDate, jobs, warnings);
    for (const QString& warning : warnings)
        writeLine(stderr, QStringLiteral("quenby-cli: %1").arg(escapeForTerminal(warning)));
}

// One line on standard output for a file that ended, counted in Tally; nothing for a cancelled one.
void reportFile(const ConversionRequest& request, const ConversionResult& result, Tally& tally,
                ProgressDisplay& progress, int index)
{
    if (result.error.kind == ConversionError::Kind::Cancelled) {
        ++tally.cancelled;
        progress.cancelFile(index);
        return;
    }
    const QString source = escapeForTerminal(request.source);
    QString line;
    QString outcome;
    if (result.upToDate) {
        ++tally.upToDate;
        tally.published.append({request.source, request.destination});
        progress.clear();
        writeLine(stdout, QStringLiteral("up to date: %1").arg(source));
        progress.endFile(index, QStringLiteral("up to date"));
        return;
    }
    if (result.skipped) {
        ++tally.skipped;
        outcome = QStringLiteral("skipped");
        line = QStringLiteral("skipped: %1").arg(source);
        tally.published.append({request.source, request.destination});
    } else if (result.converted()) {
        ++tally.converted;
        tally.published.append({request.source, result.destination});
        outcome = QStringLiteral("converted");
        line = QStringLiteral("converted: %1 -> %2").arg(source, escapeForTerminal(result.destination));
    } else {
        ++tally.failed;
        outcome = QStringLiteral("failed");
        line = QStringLiteral("failed: %1: %2").arg(source, result.error.describe());
    }
    progress.clear();
    if (!request.renamedFrom.isEmpty()) {
        ++tally.renamed;
        writeLine(stdout,
                  QStringLiteral("renamed: %1 -> %2")
                      .arg(escapeForTerminal(request.renamedFrom), escapeForTerminal(request.destination)));
    }
    writeLine(stdout, line);
    for (const QString& warning : result.warnings)
        writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(source, warning));
    progress.endFile(index, outcome);
}

// Copies the lossy files as they are, one after another once every MP3 is published: a copied
// "x.mp3" whose name an MP3 of the run also wants is the one numbered. The line of each.
void copyLossyFiles(const QList<ConversionRequest>& copies, Tally& tally)
{
    const CancelRequest cancel;
    for (const ConversionRequest& request : copies) {
        const ConversionResult result = convertFile(request, {}, cancel);
        const QString source = escapeForTerminal(request.source);
        if (!request.renamedFrom.isEmpty() && result.converted()) {
            ++tally.renamed;
            writeLine(stdout, QStringLiteral("renamed: %1 -> %2")
                                  .arg(escapeForTerminal(request.renamedFrom),
                                       escapeForTerminal(request.destination)));
        }
        if (result.upToDate) {
            ++tally.upToDate;
            tally.published.append({request.source, result.destination});
            writeLine(stdout, QStringLiteral("up to date: %1").arg(source));
        } else if (result.skipped) {
            ++tally.skipped;
            writeLine(stdout, QStringLiteral("skipped: %1").arg(source));
        } else if (result.converted()) {
            ++tally.copied;
            tally.published.append({request.source, result.destination});
            writeLine(stdout,
                      QStringLiteral("copied: %1 -> %2").arg(source, escapeForTerminal(result.destination)));
        } else {
            ++tally.failed;
            writeLine(stdout, QStringLiteral("failed: %1: %2").arg(source, result.error.describe()));
        }
        for (const QString& warning : result.warnings)
            writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(source, warning));
    }
}

// Runs the planned requests (indexes into all) with every conversion's line and the progress; the
// signal that stopped the run, or 0.
int run(const QList<ConversionRequest>& all, const QList<int>& indexes, AlbumTagging& albums, int jobs,
        bool prepareOnWorkers, Tally& tally)
{
    QList<ConversionRequest> requests;
    for (const int index : indexes)
        requests.append(all[index]);
    QStringList names;
    QList<std::int64_t> sizes;
    for (const ConversionRequest& request : requests) {
        names.append(ExtractFileName(request.source));
        sizes.append(GetFileSizeByPath(request.source));
    }
    const bool live = isConsole(stderr);
    ProgressDisplay progress(stderr, live, names, sizes);
    BatchRunner runner(requests, jobs);
    if (prepareOnWorkers)
        runner.setPreparation(&markOrFindUpToDate);
    albums.holdAlbums(runner, indexes);
    const auto albumLines = [&albums] {
        for (const QString& line : albums.takeLines())
            writeLine(stderr, QStringLiteral("quenby-cli: %1").arg(escapeForTerminal(line)));
    };
    QObject::connect(&runner, &BatchRunner::fileFinished, qApp,
                     [&](int index, const ConversionResult& result) {
                         reportFile(requests.at(index), result, tally, progress, index);
                         albumLines();
                     });
    ShutdownSignals interrupts;
    const int signal = runWithProgress(runner, progress, live, interrupts);
    albumLines();
    return signal;
}

// With an output folder, the playlists of the sources go into it, pointing at the MP3s; without
// one there is no copy to write them into (the source playlist holds the name).
void writePlaylists(const CliOptions& options, const GatheredSources& gathered, const Tally& tally,
                    PlaylistTally& playlists)
{
    if (!options.outputFolderGiven || !options.playlists || gathered.playlists.isEmpty())
        return;
    PlaylistTargets targets;
    for (const QList<GatheredSource>* files : {&gathered.sources, &gathered.copies})
        for (const GatheredSource& source : *files)
            targets.addSource(source.path);
    for (const auto& [source, mp3] : tally.published)
        targets.addMp3(source, mp3);
    PlaylistCopying copying;
    copying.output = options.settings.output;
    copying.names = options.settings.names;
    copyPlaylists(gathered.playlists, targets, copying, playlists);
}

// The closing line on standard error and the exit status.
int summarize(const Tally& tally, const PlaylistTally& playlists, const QString& addedLine,
              int unreadableFolders, qint64 elapsedMs)
{
    QString folders;
    if (unreadableFolders > 0)
        folders = QStringLiteral("; %1 folder(s) could not be read").arg(unreadableFolders);
    const QString upToDate =
        tally.upToDate > 0 ? QStringLiteral(", %1 up to date").arg(tally.upToDate) : QString();
    writeLine(stderr,
              QStringLiteral("quenby-cli: %1 converted, %2 skipped%3, %4 failed, %5 renamed%6 in %7%8")
                  .arg(tally.converted)
                  .arg(tally.skipped)
                  .arg(upToDate)
                  .arg(tally.failed)
                  .arg(tally.renamed)
                  .arg(addedLine, durationText(elapsedMs), folders));
    return tally.failed == 0 && playlists.failed == 0 && unreadableFolders == 0 ? Done : SomeFailed;
}

} // namespace

int main(int argc, char* argv[])
{
    prepareThreadExit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenby-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENBY_PRODUCT_VERSION));

    CliOptions options;
    GatheredSources gathered;
    // Names of files and folders as the system's bytes, whether or not they are UTF-8.
    if (const std::optional<int> status = readOptions(programArguments(argc, argv), options))
        return *status;
    // One for the run: the tracks of an album, converted on several workers, share its cover.
    options.settings.tagging.covers = std::make_shared<CoverCache>();
    if (options.mirror)
        return runMirror(options);
    if (const std::optional<int> status = gather(options, gathered))
        return *status;
    if (const std::optional<int> status = makeOutputFolder(options))
        return *status;

    QElapsedTimer clock;
    clock.start();
    Tally tally;
    const AudioLibrarySession audioLibrary(QCoreApplication::applicationDirPath(), options.formats);
    // Named together, so that the copies are numbered with the MP3s.
    QList<ConversionRequest> requests = planConversions(gathered.sources + gathered.copies, options.settings);
    const QString leftOut = fitInMaxSize(options, requests, gathered);
    QList<ConversionRequest> copies;
    requests.removeIf([&](const ConversionRequest& request) {
        if (request.copyAsIs)
            copies.append(request);
        return request.copyAsIs;
    });
    QList<bool> upToDate(requests.size(), false);
    QList<int> needed;
    LoudnessPlan loudness;
    if (options.loudness.wanted()) {
        loudness = planLoudness(requests, options.loudness);
        upToDate = findUpToDate(requests, tally);
        measureWhatMustBeKnownFirst(requests, loudness, upToDate, options.settings.jobs);
    }
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (!upToDate[i])
            needed.append(static_cast<int>(i));
    }
    AlbumTagging albums(requests, loudness);
    const bool prepareOnWorkers = !options.loudness.wanted();
    const int signal =
        needed.isEmpty() ? 0 : run(requests, needed, albums, options.settings.jobs, prepareOnWorkers, tally);
    if (signal != 0) {
        // Files that were done when the signal came were published and reported as converted.
        writeLine(stderr, tally.cancelled > 0
                              ? QStringLiteral("quenby-cli: interrupted; unfinished MP3 files were removed")
                              : QStringLiteral("quenby-cli: interrupted"));
        return SignalBase + signal;
    }
    copyLossyFiles(copies, tally);
    PlaylistTally playlists;
    writePlaylists(options, gathered, tally, playlists);
    const QString copied =
        copies.isEmpty() ? QString() : QStringLiteral("; lossy files: %1 copied").arg(tally.copied);
    return summarize(
        tally, playlists,
        copied +
            playlistSummary(playlists, false,
                            options.outputFolderGiven && options.playlists ? gathered.playlists.size() : 0) +
            leftOut,
        static_cast<int>(gathered.unreadable.size()), clock.elapsed());
}
