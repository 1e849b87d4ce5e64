#pragma once

#include "BatchRunner.h"
#include "FileAdmission.h"
#include "LoudnessPlan.h"
#include "Selection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// What the command line asks for.
struct CliOptions
{
    QStringList arguments; // files and folders
    BatchSettings settings;
    LoudnessSettings loudness;
    bool recursive = false;
    // What folders and arguments give: FLAC, WAV and AIFF files; --only-flac: FLAC files only.
    SourceFormats formats = SourceFormats::FlacWavAiff;
    bool outputFolderGiven = false;
    bool mirror = false;      // keep an MP3 copy of the source folders in step (MirrorRun.h)
    bool dryRun = false;      // with mirror: say what would be done, change nothing
    bool watch = false;       // with mirror: stay running, keeping the copy in step as the library changes
    bool copyArt = false;     // with mirror: keep the folder pictures in step too
    bool playlists = true;    // with an output folder: the sources' playlists pointing at the MP3s
    Selection selection;      // --include, --exclude: the files taken
    std::int64_t maxSize = 0; // --max-size in bytes, with an output folder: the albums that fit
    QString profile;          // --profile: whose options to take (see withProfile)
    bool listProfiles = false;
    bool help = false;
    bool version = false;
};

// Reads Arguments (without the program name). Returns an empty text on success, or a message that
// says what is wrong and what is allowed.
QString parseCliOptions(const QStringList& arguments, CliOptions& options);
// The arguments that the settings of a profile stand for: each pair an option's long name without
// "--" and its value, "true" or "false" for an option without one. An empty text on success, or
// what is wrong.
QString profileArguments(const QList<std::pair<QString, QString>>& values, QStringList& arguments);

// Merged: the options of Profile (arguments as profileArguments makes them) that the command line
// does not give, neither the option nor one of its alternatives (--vbr, --cbr and --abr; the ID3
// versions), followed by CommandLine (so --include given there replaces all of a profile's); options that go
// with --mirror only when one of the two gives --mirror. An empty text on success, or what is wrong with the
// profile.
QString withProfile(const QStringList& profile, const QStringList& commandLine, QStringList& merged);

// The option summary and examples for --help.
QString cliHelpText();
