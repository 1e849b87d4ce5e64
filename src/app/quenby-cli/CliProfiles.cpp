/*
 * Turns a profile name into options: profiles come from a built-in list and an INI file, and the
 * chosen one is merged beneath what the command line gave. The file is read twice, through
 * QSettings for plain keys and line by line for keys that may repeat, and readCliProfiles joins
 * the two halves by section name. applyCliProfile needs options that parseCliOptions has already
 * filled, since it works from options.profile and options.given. Failures travel back as a
 * message, an empty text meaning success.
 */
#include "CliProfiles.h"

#include "CliOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

QList<CliProfile> builtInProfiles()
{
    // The arguments carry their "--" here because they reach readCliArguments as they stand; keys
    // from the file go through profileArguments first.
    return {
        // Car stereos read ID3v2.3 and ID3v1, show covers of up to about 500 pixels and the
        // folder's picture.
        {QStringLiteral("car"),
         {QStringLiteral("--id3v2.3"), QStringLiteral("--id3v1"), QStringLiteral("--cover-size=500"),
          QStringLiteral("--portable-names"), QStringLiteral("--copy-art")},
         true},
        // A phone's storage refuses FAT's characters, also when it is reached over MTP; its player
        // gains nothing from covers larger than its screen.
        {QStringLiteral("phone"),
         {QStringLiteral("--portable-names"), QStringLiteral("--cover-size=1000")},
         true},
    };
}

// Options a profile may give on several lines, one value each.
const QStringList RepeatedKeys = {QStringLiteral("include"), QStringLiteral("exclude")};

// The lines of RepeatedKeys in each section of the file, in their order, each value as written (a
// pair of double quotes around it taken off): QSettings keeps one value per key and reads a comma
// as a list.
QHash<QString, QList<std::pair<QString, QString>>> repeatedLines(const QString& file)
{
    QHash<QString, QList<std::pair<QString, QString>>> lines;
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QString section;
    while (!text.atEnd()) {
        const QString line = QString::fromUtf8(text.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Without "=" equals is -1 and left() gives the whole line, which the test below then
        // drops. A line such as ";include=x" is dropped too, its key being ";include".
        const QString key = line.left(equals).trimmed();
        if (equals < 0 || !RepeatedKeys.contains(key))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // The size test keeps a value that is one lone quote from passing as both ends of a pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        lines[section].append({key, value});
    }
    return lines;
}

} // namespace

QString cliProfilesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vellmore/quenby-cli-profiles.conf");
}

QString readCliProfiles(const QString& file, QList<CliProfile>& profiles)
{
    profiles = builtInProfiles();
    // Without a file the built-in profiles are returned as listed, already in name order.
    if (!QFileInfo::exists(file))
        return {};
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot read the profiles in %1").arg(file);
    const auto repeated = repeatedLines(file);
    for (const QString& name : settings.childGroups()) {
        settings.beginGroup(name);
        QList<std::pair<QString, QString>> values;
        for (const QString& key : settings.childKeys())
            if (!RepeatedKeys.contains(key))
                values.append({key, settings.value(key).toString()});
        settings.endGroup();
        values += repeated.value(name);
        CliProfile profile{name, {}, false};
        // The first faulty section ends the read, even when a different profile was asked for.
        const QString problem = profileArguments(values, profile.arguments);
        if (!problem.isEmpty())
            return QStringLiteral("profile %1 in %2: %3").arg(name, file, problem);
        // A [car] section holding just cover-size=300 therefore loses the built-in ID3 and file
        // name options.
        profiles.removeIf([&](const CliProfile& other) { return other.name == name; });
        profiles.append(profile);
    }
    std::sort(profiles.begin(), profiles.end(),
              [](const CliProfile& a, const CliProfile& b) { return a.name < b.name; });
    return {};
}

QString applyCliProfile(const QString& file, CliOptions& options)
{
    if (options.profile.isEmpty())
        return {};
    QList<CliProfile> profiles;
    if (const QString problem = readCliProfiles(file, profiles); !problem.isEmpty())
        return problem;
    // The name must match exactly, upper and lower case included.
    const auto found = std::find_if(profiles.cbegin(), profiles.cend(), [&](const CliProfile& profile) {
        return profile.name == options.profile;
    });
    if (found == profiles.cend()) {
        QStringList names;
        for (const CliProfile& profile : profiles)
            names.append(profile.name);
        return QStringLiteral("no profile \"%1\" (there are: %2)")
            .arg(options.profile, names.join(QStringLiteral(", ")));
    }
    CliGivenOptions fromProfile;
    CliGivenOptions merged;
    QString problem = readCliArguments(found->arguments, fromProfile);
    // Merges with options.given rather than the resolved options, where a default can no longer be
    // told from a value the user typed.
    if (problem.isEmpty())
        problem = withProfile(fromProfile, options.given, merged);
    if (!problem.isEmpty())
        return QStringLiteral("profile %1: %2").arg(found->name, problem);
    // A clash found here can come from either side, so the message goes back without the profile's
    // name.
    return resolveCliOptions(merged, options);
}

QString cliProfilesText(const QList<CliProfile>& profiles, const QString& file)
{
    QStringList lines;
    for (const CliProfile& profile : profiles)
        lines.append(QStringLiteral("%1: %2 (%3)")
                         .arg(profile.name, profile.arguments.join(u' '),
                              profile.builtIn ? QStringLiteral("built in") : file));
    return lines.join(u'\n');
}
