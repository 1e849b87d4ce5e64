#pragma once

// A file's path as one value, from where it is named (a command line, a scan, a record of the
// copy's) to where it reaches the system. Its text is the program's form of the system's name
// (NativePath.h: bytes that are not UTF-8 kept as escaped bytes), and its parts, joins and
// comparisons follow this platform's rules (FilePath.h). The units that name, write and read files
// take and give paths so; the text is there for messages and for code not yet moved to it.

#include "platform/Paths/FilePath.h"

#include <QString>

#include <filesystem>
#include <utility>

class Path
{
public:
    Path() = default;
    explicit Path(QString text) : FText(std::move(text)) {}
    static Path fromNative(const std::filesystem::path& path);

    bool isEmpty() const { return FText.isEmpty(); }
    const QString& text() const { return FText; }
    // The name the system takes, without loss (toFilesystemPath).
    std::filesystem::path native() const;
    // The text with this platform's own delimiters, for messages ("C:\Music\a.flac").
    QString shown() const;

    // The part after the last delimiter: "a.flac" of "/music/a.flac".
    QString fileName() const { return ExtractFileName(FText); }
    // The folder that holds it, without a trailing delimiter: "/music" of "/music/a.flac".
    Path folder() const;
    // The name within this folder: "/music" / "a.flac" is "/music/a.flac".
    Path operator/(const QString& name) const;
    // Its part below folder, with "/" between parts ("CD1/a.flac"); empty when it is not below.
    QString below(const Path& folder) const;
    // The form under which spellings of one file compare equal (pathKey).
    QString key() const;

    friend bool operator==(const Path& a, const Path& b) { return a.FText == b.FText; }

private:
    QString FText;
};
