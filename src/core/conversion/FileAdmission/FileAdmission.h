#pragma once

#include <QString>
#include <QStringList>

// The rules by which paths enter the list of files to convert.

// The sources a program takes: the window FLAC files only; quenby-cli also WAV and AIFF files,
// which it encodes, and lossy audio files (isLossyAudioFileName), which it copies as they are,
// unless told --only-flac.
enum class SourceFormats
{
    Flac,
    FlacWavAiff, // and the lossy files, copied
};

// True for a name that ends in ".flac", letters in any case (the mask "*.flac"), and with
// SourceFormats::FlacWavAiff also ".wav", ".aif", ".aiff" or ".aifc".
bool isAdmissibleFileName(const QString& fileName, SourceFormats formats = SourceFormats::Flac);
// True for a lossy audio file that quenby-cli copies into its output as it is: ".mp3", ".m4a",
// ".ogg", ".oga" or ".opus", in any case.
bool isLossyAudioFileName(const QString& fileName);
// True for a playlist that quenby-cli rewrites for the copy: ".m3u" or ".m3u8", in any case.
bool isPlaylistFileName(const QString& fileName);

// True when Path names an existing folder; a symbolic link to a folder counts as one.
bool pathNamesFolder(const QString& path);

// What one reading of a folder found.
struct FolderListing
{
    // The entries directly in the folder that are files, each as the folder, a path delimiter
    // unless the folder already ends in one, and the entry's name. Hidden and system entries are
    // left out. Sorted as a file manager sorts names (SortFileNames). On Linux names are the
    // system's bytes (NativePath.h), so a name that is not valid UTF-8 is listed and opens again.
    QStringList files;
    // The folders directly in it, as paths like those of files, without hidden ones and sorted
    // the same way; links to folders included.
    QStringList folders;
    // What tells this folder apart from every other, whatever path reaches it (for link loops).
    QString identity;
    // Empty when the folder was read; otherwise the system's reason why not ("Permission denied").
    QString error;
};
FolderListing readFolder(const QString& folder);
// Where the file at path lives, with every link on the way resolved: two paths with one identity
// reach one file. Empty when it cannot be told (no such file). Hard links stay files of their own.
QString fileIdentity(const QString& path);
// The device and number of the file at path, links followed ("device:number"): one stat, where
// fileIdentity resolves every part of the path. Paths whose numbers differ are different files;
// paths whose numbers meet are one file or hard links of it. Empty when it cannot be told.
QString fileNumber(const QString& path);
// The files of readFolder; none when the folder cannot be read.
QStringList listFolderFiles(const QString& folder);

// Sorts Paths by their names as a file manager does: numbers by their value ("2" before "10"),
// letters without regard to case.
void sortFileNames(QStringList& paths);
