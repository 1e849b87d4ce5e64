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
    bool help = false;
    bool version = false;
};

// Reads Arguments (without the program name). Returns an empty text on success, or a message that
// says what is wrong and what is allowed.
QString ParseCliOptions(const QStringList& Arguments, CliOptions& Options);
// The option summary and examples for --help.
QString CliHelpText();
