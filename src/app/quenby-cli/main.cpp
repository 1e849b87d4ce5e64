// quenby-cli: converts FLAC files to MP3 files from the command line with the same conversion
// job, naming and admission rules as the window.

#include "BatchPlan.h"
#include "ConsoleOutput.h"
#include "ConversionJob.h"
#include "PluginLocation.h"
#include "ProgressDisplay.h"
#include "bass.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {

enum ExitStatus
{
    AllConverted = 0,
    SomeFailed = 1,
    UsageError = 2,
    Interrupted = 130,
};

volatile std::sig_atomic_t interruptRequested = 0;
ProgressDisplay* display = nullptr;

void onInterrupt(int)
{
    interruptRequested = 1;
}

void reportProgress(std::int64_t Position, std::int64_t Size, bool& Cancel)
{
    display->update(Position, Size);
    if (interruptRequested != 0)
        Cancel = true;
}

void printLine(std::FILE* stream, const QString& text)
{
    writeConsoleText(stream, (text + u'\n').toStdString());
    std::fflush(stream);
}

// Opens the audio library and loads the FLAC plug-in from beside the program.
void openAudioLibrary()
{
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    const QString plugin = FlacPluginPath(QCoreApplication::applicationDirPath());
    BASS_PluginLoad(plugin.utf16(), BASS_UNICODE);
}

void closeAudioLibrary()
{
    BASS_PluginFree(0);
    BASS_Free();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenby-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENBY_PRODUCT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts FLAC files to MP3 files (LAME, variable bitrate, quality 5).\n"
                       "Each MP3 goes next to its source, or into the output folder. Folders are scanned\n"
                       "for FLAC files without descending into sub-folders.\n\n"
                       "Exit status: 0 all converted, 1 some failed, 2 usage error, 130 interrupted."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption outputDir(
        QStringList{QStringLiteral("o"), QStringLiteral("output-dir")},
        QStringLiteral("Write every MP3 file into <dir>, created when missing."), QStringLiteral("dir"));
    parser.addOption(outputDir);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("FLAC files or folders to convert."),
                                 QStringLiteral("FILE|FOLDER..."));
    if (!parser.parse(QCoreApplication::arguments())) {
        printLine(stderr, parser.errorText());
        return UsageError;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(AllConverted);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.positionalArguments().isEmpty()) {
        printLine(stderr, QStringLiteral("quenby-cli: no files given (see --help)"));
        return UsageError;
    }

    const BatchPlan plan = GatherSources(parser.positionalArguments());
    for (const QString& argument : plan.ignored)
        printLine(stderr, QStringLiteral("quenby-cli: ignored (no FLAC file): %1").arg(argument));
    if (plan.sources.isEmpty()) {
        printLine(stderr, QStringLiteral("quenby-cli: nothing to convert"));
        return UsageError;
    }

    QString outputFolder;
    if (parser.isSet(outputDir)) {
        outputFolder = parser.value(outputDir);
        if (outputFolder.isEmpty() || !QDir().mkpath(outputFolder) || !QFileInfo(outputFolder).isDir()) {
            printLine(stderr,
                      QStringLiteral("quenby-cli: cannot create the output folder: %1").arg(outputFolder));
            return UsageError;
        }
    }

    std::signal(SIGINT, onInterrupt);
    openAudioLibrary();

    qint64 totalBytes = 0;
    for (const QString& source : plan.sources)
        totalBytes += QFileInfo(source).size();
    ProgressDisplay progress(stderr, isConsole(stderr), totalBytes);
    display = &progress;

    int failed = 0;
    for (const QString& source : plan.sources) {
        if (interruptRequested != 0)
            break;
        const QString destination = DestinationFor(source, outputFolder);
        progress.beginFile(QFileInfo(source).fileName(), QFileInfo(source).size());
        ConversionError error;
        const bool converted = ConvertFile(source, destination, &reportProgress, &error);
        progress.endFile(converted);
        if (converted) {
            printLine(stdout, QStringLiteral("converted: %1 -> %2").arg(source, destination));
        } else if (error.kind != ConversionError::Kind::Cancelled) {
            ++failed;
            printLine(stdout, QStringLiteral("failed: %1: %2").arg(source, error.describe()));
        }
    }
    display = nullptr;
    closeAudioLibrary();

    if (interruptRequested != 0) {
        printLine(stderr, QStringLiteral("quenby-cli: interrupted; the unfinished MP3 file was removed"));
        return Interrupted;
    }
    return failed == 0 ? AllConverted : SomeFailed;
}
