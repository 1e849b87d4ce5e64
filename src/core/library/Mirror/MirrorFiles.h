#pragma once

// How the kept-in-step copy writes its files: MP3s it re-tags or moves, folder pictures and its
// own small records all go through the conversion's write path (a temporary file, flushed, given
// its name without replacing what it must not), with the conversion's warnings. What it reads back
// from DEST is outside input (others may write there): read without following links or waiting on
// FIFOs, bounded, and its own records believed only when this user alone can have written them.

#include "conversion/Conversion/TemporaryOutput.h"
#include "library/Mirror/MirrorFileSystem.h"
#include "platform/Paths/Path.h"
#include "platform/Result/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The largest a record of the copy's own is believed to be (its state is larger: StateName).
inline constexpr std::int64_t MaxRecordSize = std::int64_t{1} << 20;

// Flushes output and gives it the name target; without replace nothing standing there is
// replaced. A folder that could not be flushed afterwards adds a warning. Fails, with the reason,
// when the file could not be published.
Result<> publishOutput(TemporaryOutput& output, const Path& target, bool replace, QStringList& warnings);

// Writes data as the file at path, whole or not at all, through publishOutput, writable by its
// owner alone (keepWritableByOwner).
Result<> writeWholeFile(const Path& path, const QByteArray& data, bool replace, QStringList& warnings);

// Removes the file (or link) at path; one already gone is no failure.
Result<> removeFileIfPresent(const Path& path);

// The content of one of the copy's own records at path (FileTrust::Record, at most maxSize bytes);
// none when nothing stands there, or when what stands there is not believed, which adds a warning
// that it is ignored and why.
std::optional<QByteArray> readOwnRecord(const Path& path, std::int64_t maxSize, QStringList& warnings);

// Whether relative is a path that stays below the folder it is read for: relative, with "/"
// between non-empty parts, none of them "." or ".." (nor, on Windows, with a "\\" or ":" in it).
bool isPathBelow(const QString& relative);
