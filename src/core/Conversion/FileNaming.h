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
