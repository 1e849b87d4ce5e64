#pragma once

#include <QString>

// The one place that knows the platform's path rules. Linux: "/" is the only delimiter and names
// compare exactly. Windows: "\", "/" and a drive's ":" end a folder part, and names compare
// ignoring case. Every module splits, joins and compares paths through these.

// True when C ends the folder part of a path on this platform.
bool IsPathDelimiter(QChar c);

// The folder part of Path, up to and including its last path delimiter; empty when it has none.
QString ExtractFilePath(const QString& path);
// The part of Path after its last path delimiter.
QString ExtractFileName(const QString& path);

// The delimiter this platform writes between a folder and a name.
QChar preferredPathDelimiter();

// Folder followed by a path delimiter, unless it already ends in one or is empty.
QString IncludeTrailingPathDelimiter(const QString& folder);
// Name within Folder: "/music" and "a.mp3" give "/music/a.mp3".
QString joinPath(const QString& folder, const QString& name);
// Folder without its trailing delimiters (a root keeps its one).
QString withoutTrailingDelimiter(QString folder);
// The folder that holds path, without a trailing delimiter.
QString folderOfPath(const QString& path);
// Path below folder, with "/" between its parts, or empty when it is not below it.
QString pathBelow(const QString& path, const QString& folder);

// Path with "/" for every "\\" that delimits on this platform (Windows); elsewhere Path as it is,
// since a backslash is part of a name there. Relative paths of a copy's layout take this form.
QString withSlashDelimiters(const QString& path);

// Path made absolute against the current folder, by string operations alone: a name held as the
// system's bytes (NativePath.h) keeps them, which QFileInfo would not.
QString absoluteFilePath(const QString& path);

// The form under which one file's spellings compare equal: absolute, with "." and ".." and doubled
// delimiters removed, and folded to lower case on Windows. Links are not resolved.
QString pathKey(const QString& path);

// Path with a leading "~" or "~/" standing for the home folder, as a shell reads it (Linux only;
// elsewhere Path as it is).
QString expandHomeFolder(const QString& path);
