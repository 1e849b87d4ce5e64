#pragma once

#include <QString>

// Naming of output files, shared by the batch window and the command-line tool.

// FileName with its extension (the text from the last dot of the last path component) replaced by
// Extension, which starts with its dot; a name without a dot gets Extension appended.
QString ReplaceExtension(const QString& FileName, const QString& Extension);

// FileName with " (Number)" inserted before its extension: "/out/Song.mp3", 2 -> "/out/Song (2).mp3".
QString MakeNumberedFileName(const QString& FileName, int Number);

// The first of FileName, its form numbered 2, 3, ... at which no file exists. A folder does not
// count as a file; links are followed.
QString MakeUniqueFileName(const QString& FileName);

// The size of the file at Path in bytes; 0 when there is none.
qint64 GetFileSizeByPath(const QString& Path);
