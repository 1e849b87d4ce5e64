#pragma once

// What the kept-in-step copy asks of the system beyond std::filesystem: which file stands at a
// name (its device and number, size and time), so that a folder on another disk than its parent
// and a file unchanged since the last run are told apart; and how a file that others may have
// written (DEST is a stick, a phone, a share) is read as outside input (GuardedRead.h). One
// implementation per platform.

#include "platform/GuardedRead/GuardedRead.h"

#include <QString>

#include <cstdint>

struct FileIdentity
{
    std::uint64_t device = 0; // the volume
    std::uint64_t number = 0; // the file on it (inode; the file index on Windows)
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch (100 ns steps on Windows)

    bool sameFile(const FileIdentity& other) const
    {
        return device == other.device && number == other.number;
    }
};

// The identity of what stands at path (a link itself when followLinks is false). False when
// nothing can be asked of it.
bool fileIdentity(const QString& path, bool followLinks, FileIdentity& identity);

// Makes the file open as fd writable by its owner alone, readable by all: the copy's records,
// which its next run believes only then. Nothing on Windows.
void keepWritableByOwner(int fd);
