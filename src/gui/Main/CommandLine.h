#pragma once

#include <QStringList>

// What the program's command line asks for. "--help" (or "-h") and "--version" print and end the
// program without a window; every other argument is a file or folder to list, in order. A "--"
// ends the options, so that a name beginning with a dash can follow it.
struct CommandLine
{
    enum class Request
    {
        Window,
        Help,
        Version,
    };

    Request request = Request::Window;
    QStringList paths;
};

// Arguments: the command line after the program's own name.
CommandLine parseCommandLine(const QStringList& arguments);

// The text "--help" prints; Program is the name the program was started by.
QString commandLineHelp(const QString& program);
