/*
 * Sorts the arguments in one pass into a request and a list of paths, and builds the help text.
 * Parsing neither prints nor exits; it only returns what was asked for. Paths are still collected
 * after a help or version request.
 */
#include "CommandLine.h"

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    // Cleared by the first "--"; from then on "--help", or a second "--", is a path.
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1StringView("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1StringView("--help") || argument == QLatin1StringView("-h"))) {
            // The first request wins, as with most programs: "--help --version" helps.
            if (result.request == CommandLine::Request::Window)
                result.request = CommandLine::Request::Help;
        } else if (options && argument == QLatin1StringView("--version")) {
            if (result.request == CommandLine::Request::Window)
                result.request = CommandLine::Request::Version;
        } else {
            // An unknown option ends up here too: "--foo" is listed as a path, not refused.
            result.paths.append(argument);
        }
    }
    return result;
}

QString commandLineHelp(const QString& program)
{
    // The program name replaces %1, the text's only placeholder.
    return QStringLiteral(
               "Usage: %1 [OPTION]... [--] [FILE|FOLDER]...\n"
               "Opens the Quenby window, which converts FLAC files to MP3 files, with the FILEs and\n"
               "the FLAC files directly inside each FOLDER in its list.\n"
               "\n"
               "  -h, --help     print this help and exit\n"
               "      --version  print the version and exit\n"
               "  --             end of the options: every argument after it is a file or\n"
               "                 folder, also one whose name begins with \"-\"\n"
               "\n"
               "quenby-cli converts without a window.\n")
        .arg(program);
}
