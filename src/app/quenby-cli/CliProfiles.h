#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Named sets of command-line options (--profile NAME). Two are built in; the user's profile file,
// an INI file with one [section] per profile and one option per line ("cover-size=500",
// "id3v1=true"; include= and exclude= on as many lines as there are conditions), adds profiles and
// replaces a built-in one of the same name as a whole.
struct CliProfile
{
    QString name;
    QStringList arguments; // as the command line would give them
    bool builtIn = false;
};

// The user's profile file: quenby-cli-profiles.conf in the folder "Vellmore" of the user's
// configuration folder ($XDG_CONFIG_HOME, ~/.config on Linux).
QString cliProfilesFile();

// The built-in profiles followed by the file's, sorted by name. An empty text on success, or what
// is wrong with the file (a missing file is none).
QString readCliProfiles(const QString& file, QList<CliProfile>& profiles);

struct CliOptions;

// When options (read by parseCliOptions) name a profile, makes them again of what the command line
// gave with the profile's options merged in (withProfile). An empty text on success, or what is
// wrong, with the profile's name when the fault is the profile's.
QString applyCliProfile(const QString& file, CliOptions& options);

// The --list-profiles text: one line per profile, its name, options and where it comes from.
QString cliProfilesText(const QList<CliProfile>& profiles, const QString& file);
