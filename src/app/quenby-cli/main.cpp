// quenby-cli: converts FLAC files to MP3 files from the command line, with the same batch runner,
// naming and admission rules as the window, on every processor by default.

#include "AudioLibrarySession.h"
#include "BatchRunner.h"
#include "CliOptions.h"
#include "ConsoleOutput.h"
#include "FileNaming.h"
#include "MirrorRun.h"
#include "ProgressDisplay.h"
#include "ShutdownSignals.h"
#include "SourceGathering.h"
#include "TerminalOutput.h"
#include "TerminalText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

enum ExitStatus
{
    AllConverted = 0,
    SomeFailed = 1,
    UsageError = 2,
    // Ended by a signal: 128 and the signal's number, as shells report it.
    SignalBase = 128,
};

const QString Description = QStringLiteral(
    "Converts FLAC files to MP3 files with the LAME encoder (variable bitrate, quality 5, unless told\n"
    "otherwise), carrying the tags and the front cover over. Each MP3 goes next to its source, or into\n"
    "the output folder. Folders are scanned for FLAC files, with -r also their sub-folders.\n"
    "\n"
    "Examples:\n"
    "  quenby-cli song.flac                          song.mp3 next to it\n"
    "  quenby-cli -r -o ~/MP3 ~/Music                ~/MP3/Music/Artist/Album/01 Song.mp3, ...\n"
    "  quenby-cli -r -o ~/MP3 --existing skip ~/Music   later: convert only what is new\n"
    "  quenby-cli --cbr 320 --no-tags album/         constant 320 kbit/s, no tags\n"
    "\n"
    "Exit status: 0 all converted (or skipped), 1 some failed, 2 usage error,\n"
    "130 interrupted (Ctrl+C), 143 terminated, 129 hung up.\n");

void usageError(const QString& message)
{
    writeLine(stderr, QStringLiteral("quenby-cli: %1 (see --help)").arg(message));
}

QString durationText(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenby-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENBY_PRODUCT_VERSION));

    CliOptions options;
    const QString problem = ParseCliOptions(QCoreApplication::arguments().mid(1), options);
    if (!problem.isEmpty()) {
        usageError(problem);
        return UsageError;
    }
    if (options.help) {
        writeLine(stdout, QStringLiteral("Usage: quenby-cli [options] FILE|FOLDER...\n\n") + Description +
                              u'\n' + CliHelpText().section(u'\n', 2));
        return AllConverted;
    }
    if (options.version) {
        writeLine(stdout, QStringLiteral("quenby-cli %1").arg(QCoreApplication::applicationVersion()));
        return AllConverted;
    }
    if (options.arguments.isEmpty()) {
        usageError(QStringLiteral("no files given"));
        return UsageError;
    }
    if (options.mirror)
        return runMirror(options);

    const GatheredSources gathered = GatherSources(options.arguments, options.recursive);
    for (const QString& argument : gathered.ignored)
        writeLine(stderr,
                  QStringLiteral("quenby-cli: ignored (no FLAC file): %1").arg(EscapeForTerminal(argument)));
    if (gathered.sources.isEmpty()) {
        const QString hint = options.recursive ? QString() : subFolderHint(options.arguments);
        writeLine(stderr, hint.isEmpty() ? QStringLiteral("quenby-cli: nothing to convert")
                                         : QStringLiteral("quenby-cli: nothing to convert; %1").arg(hint));
        return UsageError;
    }

    QString reason;
    if (options.outputFolderGiven && !CreateOutputFolder(options.settings.output.folder, reason)) {
        writeLine(
            stderr,
            QStringLiteral("quenby-cli: cannot create the output folder %1").arg(EscapeForTerminal(reason)));
        return UsageError;
    }

    const AudioLibrarySession audioLibrary(QCoreApplication::applicationDirPath());
    ShutdownSignals interrupts;

    qint64 totalBytes = 0;
    for (const GatheredSource& source : gathered.sources)
        totalBytes += GetFileSizeByPath(source.path);
    const bool live = isConsole(stderr);
    ProgressDisplay progress(stderr, live, static_cast<int>(gathered.sources.size()), totalBytes);

    BatchRunner runner(gathered.sources, options.settings);
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    QObject::connect(&interrupts, &ShutdownSignals::shutdownRequested, &runner, &BatchRunner::cancel);
    QObject::connect(&runner, &BatchRunner::fileStarted, &app, [&](int index) {
        const QString source = gathered.sources.at(index).path;
        progress.beginFile(index, QFileInfo(source).fileName(), GetFileSizeByPath(source));
    });
    // Only the live line shows progress within a file; elsewhere no block's progress crosses threads.
    if (live)
        QObject::connect(
            &runner, &BatchRunner::fileProgress, &app,
            [&](int index, qint64 position, qint64 length) { progress.update(index, position, length); });
    QObject::connect(
        &runner, &BatchRunner::fileFinished, &app, [&](int index, const ConversionResult& result) {
            const QString source = EscapeForTerminal(gathered.sources.at(index).path);
            QString line;
            QString outcome;
            if (result.error.kind == ConversionError::Kind::Cancelled) {
                progress.endFile(index, QStringLiteral("cancelled"));
                return;
            }
            if (result.skipped) {
                ++skipped;
                outcome = QStringLiteral("skipped");
                line = QStringLiteral("skipped: %1").arg(source);
            } else if (result.converted()) {
                ++converted;
                outcome = QStringLiteral("converted");
                line =
                    QStringLiteral("converted: %1 -> %2").arg(source, EscapeForTerminal(result.destination));
            } else {
                ++failed;
                outcome = QStringLiteral("failed");
                line = QStringLiteral("failed: %1: %2").arg(source, result.error.describe());
            }
            progress.clear();
            writeLine(stdout, line);
            for (const QString& warning : result.warnings)
                writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(source, warning));
            progress.endFile(index, outcome);
        });
    QObject::connect(&runner, &BatchRunner::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    runner.start();
    QCoreApplication::exec();
    progress.clear();

    if (interrupts.signalNumber() != 0) {
        writeLine(stderr, QStringLiteral("quenby-cli: interrupted; unfinished MP3 files were removed"));
        return SignalBase + interrupts.signalNumber();
    }
    writeLine(stderr, QStringLiteral("quenby-cli: %1 converted, %2 skipped, %3 failed in %4")
                          .arg(converted)
                          .arg(skipped)
                          .arg(failed)
                          .arg(durationText(clock.elapsed())));
    return failed == 0 ? AllConverted : SomeFailed;
}
