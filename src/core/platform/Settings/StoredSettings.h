#pragma once

#include <QString>

class QSettings;

// The three values kept between runs, directly under the program's settings key (organisation
// "Vellmore", application "Quenby", the user's native settings store).
struct StoredSettings
{
    bool sameFolder = true; // "SameFolder": each MP3 next to its source, else into outputFolder
    QString outputFolder;   // "OutputFolder": the other folder, as the user typed or picked it
    qint32 useCount = 0;    // "UseCount": the number of runs that ended normally
};

// Reads the values; an absent value gives its default: same folder, defaultOutputFolder, 0. An
// existing "OutputFolder" wins even when empty. "SameFolder" and "UseCount" are integers: stored
// numbers are taken as they are, text is parsed as a decimal integer, and anything else (text that
// is no integer, a list, bytes, a boolean) gives the default.
StoredSettings loadStoredSettings(const QString& defaultOutputFolder);
StoredSettings loadStoredSettings(QSettings& store, const QString& defaultOutputFolder);

// Writes the values: "SameFolder" as the text "1" or "0", "OutputFolder" as its text, "UseCount"
// as a number unless the stored "UseCount" is text, which it then stays.
void saveStoredSettings(const StoredSettings& settings);
void saveStoredSettings(QSettings& store, const StoredSettings& settings);

// The user's music folder with a trailing path delimiter, or "" when that folder does not exist.
QString GetDefaultOutputFolder();
