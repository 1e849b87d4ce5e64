#include "MirrorRun.h"

#include "AudioLibrarySession.h"
#include "BatchRunner.h"
#include "ConsoleOutput.h"
#include "FilePath.h"
#include "FileSize.h"
#include "Mirror.h"
#include "NativePath.h"
#include "OutputFolder.h"
#include "ProgressDisplay.h"
#include "ShutdownSignals.h"
#include "TerminalOutput.h"
#include "TerminalText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <filesystem>

namespace {

enum ExitStatus
{
    Done = 0,
    SomeFailed = 1,
    UsageError = 2,
    SignalBase = 128,
};

struct Counts
{
    int converted = 0;
    int retagged = 0;
    int moved = 0;
    int removed = 0;
    int unchanged = 0;
    int failed = 0;
    int picturesCopied = 0;
    int picturesRemoved = 0;
};

QString shown(const QString& path)
{
    return escapeForTerminal(path);
}

// The line for an item: what is (or would be) done, in the words of the summary.
QString describe(const MirrorItem& item, bool dryRun)
{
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
        return QStringLiteral("%1: %2").arg(dryRun ? QStringLiteral("remove") : QStringLiteral("removed"),
                                            shown(item.target));
    case MirrorAction::CopyArt:
        return QStringLiteral("%1: %2 -> %3")
            .arg(dryRun ? QStringLiteral("copy") : QStringLiteral("copied"), shown(item.source),
                 shown(item.target));
    case MirrorAction::Fail:
        return QStringLiteral("failed: %1: %2")
            .arg(shown(item.source.isEmpty() ? item.target : item.source), shown(item.reason));
    case MirrorAction::Unchanged:
        break;
    }
    return {};
}

void count(Counts& counts, MirrorAction action)
{
    switch (action) {
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
        ++counts.converted;
        break;
    case MirrorAction::Retag:
        ++counts.retagged;
        break;
    case MirrorAction::Move:
        ++counts.moved;
        break;
    case MirrorAction::Remove:
        ++counts.removed;
        break;
    case MirrorAction::CopyArt:
        ++counts.picturesCopied;
        break;
    case MirrorAction::RemoveArt:
        ++counts.picturesRemoved;
        break;
    case MirrorAction::Unchanged:
        ++counts.unchanged;
        break;
    case MirrorAction::Fail:
        ++counts.failed;
        break;
    }
}

QString durationText(qint64 milliseconds)
{
    if (milliseconds < 10000)
        return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000.0, 0, 'f', 1);
    const qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

void fail(Counts& counts, const QString& source, const QString& reason)
{
    ++counts.failed;
    writeLine(stdout, QStringLiteral("failed: %1: %2").arg(shown(source), shown(reason)));
}

void warn(const QString& source, const QStringList& warnings)
{
    for (const QString& warning : warnings)
        writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(shown(source), shown(warning)));
}

} // namespace

QString subFolderHint(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        std::error_code error;
        for (auto entry = std::filesystem::directory_iterator(toFilesystemPath(argument), error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            if (entry->is_directory(error) && !entry->path().filename().string().starts_with('.'))
                return QStringLiteral("use -r (or --mirror) to include sub-folders");
        }
    }
    return {};
}

int runMirror(const CliOptions& options)
{
    MirrorSettings settings;
    settings.sourceFolders = options.arguments;
    settings.destination = options.settings.output.folder;
    settings.mode = options.settings.mode;
    settings.value = options.settings.value;
    settings.highQuality = options.settings.highQuality;
    settings.tagging = options.settings.tagging; // --no-tags is refused with --mirror
    settings.copyArt = options.copyArt;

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
    QString reason;
    QString copyId;
    if (!options.dryRun && (!createOutputFolder(settings.destination, reason) ||
                            !establishCopyIdentity(settings.destination, copyId, reason))) {
        writeLine(stderr,
                  QStringLiteral("quenby-cli: cannot create the output folder %1").arg(shown(reason)));
        return UsageError;
    }

    const AudioLibrarySession audioLibrary(QCoreApplication::applicationDirPath());
    ShutdownSignals interrupts;
    QElapsedTimer clock;
    clock.start();

    const MirrorPlan plan = planMirror(settings);
    if (!plan.refusal.isEmpty()) {
        writeLine(stderr, QStringLiteral("quenby-cli: %1; nothing was changed").arg(shown(plan.refusal)));
        return SomeFailed;
    }
    if (!options.dryRun)
        prepareMirror(plan, settings);

    Counts counts;
    QList<MirrorItem> encodings;
    for (const MirrorItem& item : plan.items) {
        QCoreApplication::processEvents();
        if (interrupts.signalNumber() != 0)
            break;
        if (item.action == MirrorAction::Convert || item.action == MirrorAction::Reconvert) {
            if (options.dryRun) {
                count(counts, item.action);
                writeLine(stdout, describe(item, true));
            } else {
                encodings.append(item);
            }
            continue;
        }
        QStringList warnings;
        const bool done = options.dryRun || applyMirrorItem(item, settings, warnings, reason);
        warn(item.source.isEmpty() ? item.target : item.source, warnings);
        if (!done) {
            fail(counts, item.source.isEmpty() ? item.target : item.source, reason);
            continue;
        }
        count(counts, item.action);
        const QString line = describe(item, options.dryRun);
        if (!line.isEmpty())
            writeLine(stdout, line);
    }

    if (!encodings.isEmpty() && interrupts.signalNumber() == 0) {
        QList<ConversionRequest> requests;
        QList<MirrorItem> started;
        QStringList names;
        QList<std::int64_t> sizes;
        for (const MirrorItem& item : encodings) {
            ConversionRequest request;
            if (!mirrorConversion(item, settings, request, reason)) {
                fail(counts, item.source, reason);
                continue;
            }
            requests.append(request);
            started.append(item);
            names.append(ExtractFileName(item.source));
            sizes.append(GetFileSizeByPath(item.source));
        }
        const bool live = isConsole(stderr);
        ProgressDisplay progress(stderr, live, names, sizes);
        BatchRunner runner(requests, options.settings.jobs);
        QObject::connect(&interrupts, &ShutdownSignals::shutdownRequested, &runner, &BatchRunner::cancel);
        QObject::connect(&runner, &BatchRunner::fileStarted, QCoreApplication::instance(),
                         [&](int index) { progress.beginFile(index); });
        if (live)
            QObject::connect(
                &runner, &BatchRunner::fileProgress, QCoreApplication::instance(),
                [&](int index, qint64 position, qint64 length) { progress.update(index, position, length); });
        QObject::connect(&runner, &BatchRunner::fileFinished, QCoreApplication::instance(),
                         [&](int index, const ConversionResult& result) {
                             const MirrorItem& item = started.at(index);
                             if (result.error.kind == ConversionError::Kind::Cancelled) {
                                 progress.endFile(index, QStringLiteral("cancelled"));
                                 return;
                             }
                             progress.clear();
                             if (result.converted()) {
                                 count(counts, item.action);
                                 writeLine(stdout, describe(item, false));
                             } else if (result.skipped) {
                                 fail(counts, item.source,
                                      QStringLiteral("a file appeared at %1 meanwhile; it is left as it is")
                                          .arg(item.target));
                             } else {
                                 QString why = result.error.describe();
                                 if (item.action == MirrorAction::Reconvert)
                                     why += QStringLiteral(" Its MP3 is kept.");
                                 fail(counts, item.source, why);
                             }
                             warn(item.source, result.warnings);
                             progress.endFile(index, result.converted() ? QStringLiteral("converted")
                                                                        : QStringLiteral("failed"));
                         });
        QObject::connect(&runner, &BatchRunner::finished, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);
        runner.start();
        QCoreApplication::exec();
        progress.clear();
    }

    if (!options.dryRun)
        finishMirror(settings);
    if (interrupts.signalNumber() != 0) {
        writeLine(stderr,
                  QStringLiteral("quenby-cli: interrupted; every MP3 is as it was or as it should be, "
                                 "and the next run completes the work"));
        return SignalBase + interrupts.signalNumber();
    }
    QString summary =
        QStringLiteral("%1 converted, %2 re-tagged, %3 moved, %4 removed, %5 unchanged, %6 failed")
            .arg(counts.converted)
            .arg(counts.retagged)
            .arg(counts.moved)
            .arg(counts.removed)
            .arg(counts.unchanged)
            .arg(counts.failed);
    if (settings.copyArt)
        summary += QStringLiteral("; pictures: %1 copied, %2 removed")
                       .arg(counts.picturesCopied)
                       .arg(counts.picturesRemoved);
    writeLine(stderr, QStringLiteral("quenby-cli: %1%2 in %3")
                          .arg(options.dryRun ? QStringLiteral("would be: ") : QString(), summary,
                               durationText(clock.elapsed())));
    return counts.failed == 0 ? Done : SomeFailed;
}
