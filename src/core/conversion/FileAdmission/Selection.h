#pragma once

#include <QList>
#include <QMultiHash>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// A FLAC file's Vorbis comments for a selection: keys case-folded, each value as stored.
using SelectionTags = QMultiHash<QString, QString>;

// Reads "KEY=value" comments; one without "=" is left out.
SelectionTags selectionTags(const std::vector<std::string>& comments);

// Which of the gathered FLAC files a run takes (quenby-cli's --include and --exclude). A condition
// is a folder pattern or a tag condition:
// - "KEY=VALUE" (any condition holding "="): the file has a comment KEY, in any case, whose value
//   is VALUE whole, letters in any case; one of several values of the key is enough.
// - otherwise, or after "path:", a glob over the file's path below the folder given ("Rock/Album/
//   01.flac"), letters in any case: "*" and "?" stand for any characters and one character
//   within a name, "**" for any characters across "/" ("**/" also for none). It matches a file
//   when it matches the file's path or the path of a folder above it ("Audiobooks" and
//   "Audiobooks/**" both match everything below Audiobooks).
// With any include condition only the files that match at least one are taken; of those, a file
// that matches any exclude condition is left out.
class Selection
{
public:
    // Adds one condition as the command line spells it. Empty on success, otherwise what is wrong.
    QString include(const QString& condition);
    QString exclude(const QString& condition);

    bool isEmpty() const { return FIncludes.isEmpty() && FExcludes.isEmpty(); }
    // Whether a file's tags may be asked for: a tag condition was given.
    bool needsTags() const { return FTagConditions; }

    // Whether the file at relativePath is taken. tags is called (at most once) only when a tag
    // condition is still to be decided, so a selection by folders alone reads no file.
    bool takes(const QString& relativePath, const std::function<SelectionTags()>& tags) const;

private:
    struct Condition
    {
        QRegularExpression glob; // valid for a folder pattern
        QString key;             // case-folded; set for a tag condition
        QString value;           // case-folded
    };

    static QString read(const QString& text, Condition& condition);
    static bool matchesPath(const Condition& condition, const QString& relativePath);
    static bool matchesTags(const Condition& condition, const SelectionTags& tags);

    QList<Condition> FIncludes;
    QList<Condition> FExcludes;
    bool FTagConditions = false;
};

// The path of a gathered file below the folder given, that the folder patterns see: its relative
// folder without the given folder's own name, and its name. A file named directly, or found
// without walking sub-folders, is its name alone.
QString pathBelowGivenFolder(const QString& relativeFolder, const QString& fileName);
