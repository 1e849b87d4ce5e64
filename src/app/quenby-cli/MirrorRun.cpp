/*
 * Keeps an MP3 copy of source folders in step and reports what was done. runMirror turns the
 * command line's options into MirrorSettings, checks the source folders and opens what the runs
 * share; then mirrorOnce does one run, or watchMirror repeats it as the library changes. A run
 * goes in a fixed order: plan, output folder and identity, stale playlists, the runner's items,
 * new playlists, summary. Its items are printed on stdout, while warnings, progress and the
 * summary go to stderr. The exit status also tells watchMirror whether a signal stopped the run.
 */
#include "MirrorRun.h"

#include "ConsoleOutput.h"
#include "PlaylistRun.h"
#include "ProgressDisplay.h"
#include "RunWithProgress.h"
#include "TerminalOutput.h"
#include "TerminalText.h"
#include "conversion/Batch/AudioLibrarySession.h"
#include "conversion/Batch/SizeBudget.h"
#include "conversion/Conversion/FileSize.h"
#include "conversion/Conversion/OutputFolder.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "library/Mirror/MirrorGain.h"
#include "library/Mirror/MirrorRunner.h"
#include "platform/FolderWatch/FolderWatcher.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

#include <filesystem>

namespace {

// How long the library is to stay unchanged before a watching run looks again: a copy of many
// files, or a tagger saving an album, is one change.
constexpr std::chrono::milliseconds SettleTime{3000};
// Where changes cannot be watched.
constexpr std::chrono::milliseconds LookInterval{5 * 60 * 1000};

// Paths, reasons and warnings pass through here before they are printed, as a file name can hold
// control characters that a terminal would act on.
QString shown(const QString& path)
{
    return escapeForTerminal(path);
}

// The line for an item: what is (or would be) done, in the words of the summary.
QString describe(const MirrorItem& item, bool done, const QString& reason, bool dryRun)
{
    // An item without a source is named by its target. Both texts go into one arg() call, so a
    // file name that contains "%2" is not taken for a placeholder.
    if (!done)
        return QStringLiteral("failed: %1: %2")
            .arg(shown(item.source.isEmpty() ? item.target : item.source), shown(reason));
    switch (item.action) {
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
        return QStringLiteral("%1: %2 -> %3")
            .arg(dryRun ? QStringLiteral("convert") : QStringLiteral("converted"), shown(item.source),
                 shown(item.target));
    case MirrorAction::Retag:
        return QStringLiteral("%1: %2 -> %3")
            .arg(dryRun ? QStringLiteral("re-tag") : QStringLiteral("re-tagged"), shown(item.source),
                 shown(item.target));
    case MirrorAction::Move:
        return QStringLiteral("%1: %2 -> %3")
            .arg(dryRun ? QStringLiteral("move") : QStringLiteral("moved"), shown(item.from),
                 shown(item.target));
    case MirrorAction::Remove:
    case MirrorAction::RemoveArt:
    case MirrorAction::RemoveAudio:
        return QStringLiteral("%1: %2").arg(dryRun ? QStringLiteral("remove") : QStringLiteral("removed"),
                                            shown(item.target));
    case MirrorAction::CopyArt:
    case MirrorAction::CopyAudio:
        return QStringLiteral("%1: %2 -> %3")
            .arg(dryRun ? QStringLiteral("copy") : QStringLiteral("copied"), shown(item.source),
                 shown(item.target));
    // These give an empty text, which the caller takes as "print nothing"; an item that failed has
    // already returned above, whatever its action.
    case MirrorAction::Fail:
    case MirrorAction::Unchanged:
    case MirrorAction::AudioUnchanged:
        break;
    }
    return {};
}

} // namespace

// Looks one level down in each argument and stops at the first sub-folder that is not hidden:
// "CD1" brings the hint, ".git" does not. An empty text means there is nothing to suggest.
QString subFolderHint(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        std::error_code error;
        // An argument that is a file or cannot be opened sets error, which ends its loop and moves
        // on to the next argument. An entry whose type cannot be read is merely passed over,
        // because increment sets error anew before the condition tests it.
        for (auto entry = std::filesystem::directory_iterator(toFilesystemPath(argument), error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            if (entry->is_directory(error) && !entry->path().filename().string().starts_with('.'))
                return QStringLiteral("use -r (or --mirror) to include sub-folders");
        }
    }
    return {};
}

// Names the albums on stderr straight away and returns the part that the caller adds to its
// summary at the end, empty when everything fits. maxSize serves the wording alone; the choice of
// albums was made before.
QString reportLeftOutAlbums(const QStringList& albums, std::int64_t maxSize)
{
    for (const QString& album : albums)
        writeLine(stderr, QStringLiteral("quenby-cli: left out (does not fit in %1): %2")
                              .arg(sizeText(maxSize), shown(album)));
    if (albums.isEmpty())
        return {};
    return QStringLiteral("; albums left out (over %1): %2").arg(sizeText(maxSize)).arg(albums.size());
}

namespace {

// One run: the plan made and applied. Returns the exit status.
int mirrorOnce(const CliOptions& options, const MirrorSettings& settings, ShutdownSignals& interrupts)
{
    // Started before planning, so the time in the summary covers the plan as well as the work.
    QElapsedTimer clock;
    clock.start();
    MirrorPlan plan = planMirror(settings);
    // Comes before the output folder is made and before playlists are removed, so the message's
    // "nothing was changed" holds.
    if (!plan.refusal.isEmpty()) {
        writeLine(stderr, QStringLiteral("quenby-cli: %1; nothing was changed").arg(shown(plan.refusal)));
        return SomeFailed;
    }
    // Is handed plan.warnings, so it has to run before the loop that prints them.
    planAppliedGain(plan, settings, options.settings.jobs, plan.warnings);
    for (const QString& warning : plan.warnings)
        writeLine(stderr, QStringLiteral("quenby-cli: %1").arg(shown(warning)));
    const QString leftOut = reportLeftOutAlbums(plan.leftOutForSize, settings.maxSize);
    if (!plan.unfinishedAlbums.isEmpty())
        writeLine(stderr, QStringLiteral("quenby-cli: finishing the ReplayGain figures of %1 album folder(s) "
                                         "that a stopped run left")
                              .arg(plan.unfinishedAlbums.size()));
    // DEST, and its identity on the first run, only once the plan may be applied.
    if (!options.dryRun) {
        // When the folder cannot be made, its failure becomes copyId's, so the single test below
        // answers for both steps.
        const Result<> created = createOutputFolder(Path(settings.destination));
        const Result<QString> copyId =
            created ? establishCopyIdentity(settings.destination) : created.failure();
        if (!copyId) {
            writeLine(
                stderr,
                QStringLiteral("quenby-cli: cannot create the output folder %1").arg(shown(copyId.reason())));
            return UsageError;
        }
        // Has to come before plan.copyId is taken for the playlists and before plan is moved into
        // the runner.
        adoptCopyIdentity(plan, *copyId);
    }

    // The playlists follow the MP3s: the copies whose source playlist is gone go first, as MP3s
    // do, so that the folders they leave empty go with the MP3s; the others are written once every
    // MP3 has its name.
    PlaylistCopying playlistCopying;
    playlistCopying.output = {false, settings.destination};
    playlistCopying.names = settings.names;
    playlistCopying.mirror = true;
    playlistCopying.copyId = plan.copyId;
    playlistCopying.dryRun = options.dryRun;
    // Without playlists, those written before stay as they are.
    const QList<GatheredSource> playlists = options.playlists ? plan.playlists : QList<GatheredSource>();
    PlaylistTally playlistTally;
    PlaylistTargets playlistTargets;
    // When sources could not be read, a playlist missing from the list is no proof that its source
    // is gone, so no copy is removed. A dry run comes through here too, with dryRun set in
    // playlistCopying.
    if (options.playlists && !plan.sourcesUnreadable)
        for (const PlaylistResult& result :
             removeStalePlaylists(plan.playlistsInCopy, playlists, playlistCopying))
            reportPlaylist(result, true, options.dryRun, playlistTally);

    // plan is moved from here and must not be read again; the playlists, the copy's identity and
    // the left-out text were taken from it above.
    MirrorRunner runner(settings, std::move(plan), options.settings.jobs, options.dryRun);
    QStringList names;
    QList<std::int64_t> sizes;
    // names and sizes must keep the order of encodings(): the indexes in the runner's signals are
    // handed to progress unchanged.
    for (const MirrorItem& item : runner.encodings()) {
        names.append(ExtractFileName(item.source));
        sizes.append(GetFileSizeByPath(item.source));
    }
    // Progress is redrawn in place just for a real run on a console; a dry run or a redirected
    // stderr turns it off.
    const bool live = isConsole(stderr) && !options.dryRun;
    ProgressDisplay progress(stderr, live, names, sizes);
    // The lambdas hold this run's locals by reference. The connections end with runner, itself a
    // local, so the next round of a watching run does not inherit them.
    QObject::connect(&runner, &MirrorRunner::fileCancelled, qApp,
                     [&](int index) { progress.cancelFile(index); });
    QObject::connect(
        &runner, &MirrorRunner::itemFinished, qApp,
        [&](const MirrorItem& item, bool done, const QString& why, const QStringList& warnings) {
            // Stands before the early return below because an item that prints nothing can still
            // have an MP3 that a playlist names. A failed item is recorded as a source without an
            // MP3.
            if (!playlists.isEmpty() && keepsCopy(item.action)) {
                playlistTargets.addSource(item.source);
                if (done)
                    playlistTargets.addMp3(item.source, item.target);
            }
            const QString line = describe(item, done, why, options.dryRun);
            if (line.isEmpty())
                return;
            // stdout and stderr may share one terminal, so the progress display has to be cleared
            // before the line is written or the two would run together.
            progress.clear();
            writeLine(stdout, line);
            const QString& source = item.source.isEmpty() ? item.target : item.source;
            for (const QString& warning : warnings)
                writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(shown(source), shown(warning)));
        });
    QObject::connect(&runner, &MirrorRunner::fileFinished, qApp, [&](int index, bool converted) {
        progress.endFile(index, converted ? QStringLiteral("converted") : QStringLiteral("failed"));
    });
    // A non-zero result is the signal that stopped the run. Playlists and summary are then
    // skipped, and the status becomes SignalBase plus the number, so SIGINT (2) gives SignalBase +
    // 2.
    if (const int signal = runWithProgress(runner, progress, live, interrupts)) {
        writeLine(stderr,
                  QStringLiteral("quenby-cli: interrupted; every MP3 is as it was or as it should be, "
                                 "and the next run completes the work"));
        return SignalBase + signal;
    }
    for (const QString& warning : runner.warnings())
        writeLine(stderr, QStringLiteral("quenby-cli: %1").arg(shown(warning)));
    // playlistTargets is filled by the itemFinished handler, so it is complete only after the
    // runner has ended.
    copyPlaylists(playlists, playlistTargets, playlistCopying, playlistTally);
    const MirrorTally& tally = runner.tally();
    // Failed files and failed playlists share one figure: two files and one playlist read as "3
    // failed".
    QString summary =
        QStringLiteral("%1 converted, %2 re-tagged, %3 moved, %4 removed, %5 unchanged, %6 failed")
            .arg(tally.converted)
            .arg(tally.retagged)
            .arg(tally.moved)
            .arg(tally.removed)
            .arg(tally.unchanged)
            .arg(tally.failed + playlistTally.failed);
    if (settings.copyArt)
        summary += QStringLiteral("; pictures: %1 copied, %2 removed")
                       .arg(tally.picturesCopied)
                       .arg(tally.picturesRemoved);
    // Unlike the pictures, which are listed whenever --copy-art is given, lossy files appear only
    // when at least one was copied or removed.
    if (tally.audioCopied + tally.audioRemoved > 0)
        summary += QStringLiteral("; lossy files: %1 copied, %2 removed")
                       .arg(tally.audioCopied)
                       .arg(tally.audioRemoved);
    summary += playlistSummary(playlistTally, true, playlists.size()) + leftOut;
    writeLine(stderr, QStringLiteral("quenby-cli: %1%2 in %3")
                          .arg(options.dryRun ? QStringLiteral("would be: ") : QString(), summary,
                               durationText(clock.elapsed())));
    // Warnings and albums left out for size do not make a run count as failed.
    return tally.failed == 0 && playlistTally.failed == 0 ? Done : SomeFailed;
}

// Runs again a few seconds after the library's changes stop (or, where its folders cannot be
// watched, every few minutes) until a request to end comes. The status of the last run, unless
// one was stopped.
int watchMirror(const CliOptions& options, const MirrorSettings& settings, ShutdownSignals& interrupts)
{
    FolderWatcher watcher;
    QTimer settled;
    settled.setSingleShot(true);
    settled.setInterval(SettleTime);
    QTimer look;
    look.setInterval(LookInterval);
    // Each change restarts the single-shot timer, so it fires three seconds after the last one:
    // changes at 0, 2 and 4 seconds lead to a timeout at 7.
    QObject::connect(&watcher, &FolderWatcher::changed, &settled, qOverload<>(&QTimer::start));
    // Serves both ways watching can fall short: watch() failing at the start, and the watcher
    // reporting later that it is incomplete. look repeats until the function returns; its 300000
    // ms are shown as 5 minutes.
    const auto lookOnTimer = [&](const QString& reason) {
        writeLine(stderr,
                  QStringLiteral("quenby-cli: the folders cannot be watched for changes (%1); they are "
                                 "looked at every %2 minutes instead")
                      .arg(shown(reason))
                      .arg(LookInterval.count() / 60000));
        look.start();
    };
    QObject::connect(&watcher, &FolderWatcher::incomplete, lookOnTimer);
    // Before the first run, so that no change made while it runs goes unseen.
    if (QString reason; !watcher.watch(settings.sourceFolders, reason))
        lookOnTimer(reason);
    for (;;) {
        const int status = mirrorOnce(options, settings, interrupts);
        // Statuses from SignalBase up mean that a signal stopped the run itself, so there is no
        // waiting for another round.
        if (status >= SignalBase)
            return status;
        // A request that arrived as the run was ending has already sent its signal; wait would not
        // hear of it and would sit until a timer fired.
        if (interrupts.signalNumber() == 0) {
            writeLine(stderr, QStringLiteral("quenby-cli: watching the library for changes; Ctrl+C ends"));
            // Made anew for each round, so its connections go with it. Either timer leads to
            // another run, while a shutdown request ends the function below.
            QEventLoop wait;
            QObject::connect(&settled, &QTimer::timeout, &wait, &QEventLoop::quit);
            QObject::connect(&look, &QTimer::timeout, &wait, &QEventLoop::quit);
            QObject::connect(&interrupts, &ShutdownSignals::shutdownRequested, &wait, &QEventLoop::quit);
            wait.exec();
        }
        if (interrupts.signalNumber() != 0) {
            writeLine(stderr, QStringLiteral("quenby-cli: stopped watching; the copy is in step"));
            return status;
        }
    }
}

} // namespace

// Expects options that have been resolved, with the source folders in arguments and DEST in
// settings.output.folder. Returns the process's exit status.
int runMirror(const CliOptions& options)
{
    // Absolute once here, not again for every file below them; a trailing delimiter stays.
    MirrorSettings settings;
    for (const QString& folder : options.arguments)
        settings.sourceFolders.append(absoluteSourcePath(folder));
    settings.destination = absoluteFilePath(options.settings.output.folder);
    settings.formats = options.formats;
    settings.encoder = options.settings.encoder;
    settings.engine = options.settings.engine;
    settings.fullResolution = options.settings.fullResolution;
    settings.names = options.settings.names;
    settings.tagging = options.settings.tagging; // --no-tags is refused with --mirror
    settings.copyArt = options.copyArt;
    settings.loudness = options.loudness;
    settings.selection = options.selection;
    settings.maxSize = options.maxSize;

    // status() follows links, so a link to a folder is accepted. A folder that does not exist is
    // let through as well and reaches planMirror; an ordinary file is refused here, before any
    // work starts.
    for (const QString& folder : settings.sourceFolders) {
        std::error_code error;
        const auto type = std::filesystem::status(toFilesystemPath(folder), error).type();
        if (type != std::filesystem::file_type::directory && type != std::filesystem::file_type::not_found) {
            writeLine(stderr, QStringLiteral("quenby-cli: --mirror takes folders, and %1 is not a folder "
                                             "(see --help)")
                                  .arg(shown(folder)));
            return UsageError;
        }
    }
    // The session and the signal object are made once and outlive every round, so a request to
    // stop is remembered between a run and the wait after it.
    const AudioLibrarySession audioLibrary(QCoreApplication::applicationDirPath(), options.formats);
    ShutdownSignals interrupts;
    return options.watch ? watchMirror(options, settings, interrupts)
                         : mirrorOnce(options, settings, interrupts);
}
