#pragma once

// What the kept-in-step copy asks of the system beyond std::filesystem: which file stands at a
// name (its device and number, size and time), so that a folder on another disk than its parent
// and a file unchanged since the last run are told apart; and how a file that others may have
// written (DEST is a stick, a phone, a share) is read without being believed blindly. One
// implementation per platform.

#include <QByteArray>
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

// How much a file read as outside input must prove before it is read.
enum class FileTrust
{
    Regular, // a regular file (a picture of the user's library)
    Owned,   // a regular file that this user owns: one the copy may replace or remove
    // A regular file that this user owns and that nobody else may write: one of the copy's own
    // records, believed as it says.
    Record,
};
// On disks that keep no owners and permissions (FAT, exFAT) and on FUSE disks, which only the user
// who mounted them reaches unless they are mounted for all, owner and permissions say nothing and
// are not asked.

struct GuardedRead
{
    enum class Outcome
    {
        Read,
        Missing, // nothing stands at the name
        Refused, // problem says why
    };
    Outcome outcome = Outcome::Missing;
    QByteArray data;
    QString problem;
};

// Reads the file at path without following a link and without waiting on a FIFO or a device,
// only when it is a file trust accepts of at most maxSize bytes.
GuardedRead readGuardedFile(const QString& path, std::int64_t maxSize, FileTrust trust);

// Whether what stands at path (not followed) is a file trust accepts; problem says why not.
bool isTrustedFile(const QString& path, FileTrust trust, QString& problem);

// Makes the file open as fd writable by its owner alone, readable by all: the copy's records,
// which its next run believes only then. Nothing on Windows.
void keepWritableByOwner(int fd);
