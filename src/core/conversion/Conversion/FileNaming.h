#pragma once

#include <QString>

// Naming of output files, shared by the batch window and the command-line tool.

// FileName with its extension (the text from the last dot of the last path component) replaced by
// Extension, which starts with its dot; a name without a dot gets Extension appended.
QString replaceExtension(const QString& fileName, const QString& extension);

// FileName with " (Number)" inserted before its extension: "/out/Song.mp3", 2 -> "/out/Song (2).mp3".
QString MakeNumberedFileName(const QString& fileName, int number);

// The first of FileName, its form numbered 2, 3, ... at which nothing exists. Any directory entry
// takes a name: a file, a folder, a FIFO, a symbolic link (dangling or not; links are not followed).
// Only a hint: another process may take the name before it is used, which the move that publishes
// an MP3 copes with.
QString MakeUniqueFileName(const QString& fileName);

// True when a directory entry of any kind stands at Path; a symbolic link counts itself, wherever
// it points.
bool fileNameTaken(const QString& path);

// A character that some disks refuse in names, as a reader of a message sees it:
// "the colon (:)". Any other text is shown in quotes.
QString refusedCharacterName(const QString& character);

// The form under which two MP3 names are one file on a disk that ignores case (FAT, exFAT).
QString outputNameKey(const QString& path);

// What a disk takes in a name, for fitting names to it (quenby-cli; the window fails a file whose
// name the disk refuses instead).
struct DiskNaming
{
    QString refused;           // the characters it refuses in a name
    bool windowsNames = false; // it refuses a trailing dot or space and the names Windows reserves
    QString replacement = QStringLiteral("_");
};

// The characters that FAT, exFAT, SMB shares and Windows refuse in a name, besides the control
// characters: ? : " * < > | and the backslash.
QString fatRefusedCharacters();

// The longest name, in bytes of UTF-8 (or the system's bytes) and in UTF-16 units alike, that the
// disks music goes to take: ext4 counts bytes, FAT, exFAT and NTFS count UTF-16 units.
constexpr qsizetype LongestFileName = 255;

// Name, one component of a path, as Disk takes it: each refused character replaced; with
// windowsNames also each control character, a trailing dot or space, and a name Windows reserves
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension, in any case: "CON.mp3" becomes
// "CON_.mp3"); and cut at a character's end to LongestFileName less Reserve (units of both
// kinds), keeping the extension when keepExtension. The same name always gives the same result.
QString fitNameToDisk(const QString& name, const DiskNaming& disk, bool keepExtension, qsizetype reserve = 0);

// MakeNumberedFileName of a path whose last component was fitted: the name before the extension
// is cut so that the numbered name still fits.
QString makeFittedNumberedFileName(const QString& fileName, int number, const DiskNaming& disk);
