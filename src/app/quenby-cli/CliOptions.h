#pragma once

#include "BatchRunner.h"

#include <QString>
#include <QStringList>

// What the command line asks for.
struct CliOptions
{
    QStringList arguments; // files and folders
    BatchSettings settings;
    bool recursive = false;
    bool outputFolderGiven = false;
    bool mirror = false;  // keep an MP3 copy of the source folders in step (MirrorRun.h)
    bool dryRun = false;  // with mirror: say what would be done, change nothing
    bool copyArt = false; // with mirror: keep the folder pictures in step too
    bool help = false;
    bool version = false;
};

// Reads Arguments (without the program name). Returns an empty text on success, or a message that
// says what is wrong and what is allowed.
QString parseCliOptions(const QStringList& arguments, CliOptions& options);
// The option summary and examples for --help.
QString cliHelpText();
