#pragma once

#include "conversion/Batch/BatchRunner.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/Selection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

// What one list of arguments (the command line, or a profile's options) gives, option by option:
// each value read and checked on its own, before options are weighed against each other. An
// option not given is std::nullopt or false.
struct CliGivenOptions
{
    QStringList arguments; // files and folders
    std::optional<QString> outputDir;
    bool recursive = false;
    bool onlyFlac = false;
    std::optional<int> jobs;
    std::optional<ExistingOutput> existing;
    std::optional<std::pair<TBitrateMode, std::int32_t>> bitrate; // --vbr, --cbr or --abr
    bool highQuality = false;
    std::optional<EncoderEngine> engine;
    bool noTags = false;
    bool noCover = false;
    std::optional<bool> id3v23; // --id3v2.3 (true) or --id3v2.4 (false)
    bool id3v1 = false;
    std::optional<int> coverSize;
    bool mirror = false;
    bool dryRun = false;
    bool watch = false;
    bool copyArt = false;
    bool portableNames = false;
    std::optional<QString> replaceWith;
    bool noPlaylists = false;
    std::optional<bool> replayGain; // --replaygain (false) or --replaygain=recompute (true)
    std::optional<GainMode> applyGain;
    std::optional<QStringList> include; // the conditions, each one valid
    std::optional<QStringList> exclude;
    std::optional<std::int64_t> maxSize;
    std::optional<QString> profile;
    bool listProfiles = false;
    bool help = false;
    bool version = false;
};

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
    CliGivenOptions given; // what the command line itself gave, before a profile's options
};

// Reads Arguments (without the program name). Returns an empty text on success, or a message that
// says what is wrong and what is allowed.
QString parseCliOptions(const QStringList& arguments, CliOptions& options);
// parseCliOptions in its two steps: each option read and checked on its own, then the options
// weighed against each other (--dry-run only with --mirror, ...) and made into CliOptions.
QString readCliArguments(const QStringList& arguments, CliGivenOptions& given);
QString resolveCliOptions(const CliGivenOptions& given, CliOptions& options);
// The arguments that the settings of a profile stand for: each pair an option's long name without
// "--" and its value, "true" or "false" for an option without one. An empty text on success, or
// what is wrong.
QString profileArguments(const QList<std::pair<QString, QString>>& values, QStringList& arguments);

// Merged: what commandLine gives, and the options of profile (read from arguments as
// profileArguments makes them) that the command line does not give, neither the option nor one of
// its alternatives (--vbr, --cbr and --abr; the ID3 versions; --replaygain and its recompute), so
// an --include given there replaces all of a profile's; the profile's options that go with
// --mirror only when one of the two gives --mirror. An empty text on success, or what is wrong
// with the profile (what it may not hold).
QString withProfile(const CliGivenOptions& profile, const CliGivenOptions& commandLine,
                    CliGivenOptions& merged);

// The option summary and examples for --help.
QString cliHelpText();
