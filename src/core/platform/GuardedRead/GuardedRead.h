#pragma once

// How a file that others may have written is read without being believed blindly: a folder
// picture of the user's library, or a file of DEST (a stick, a phone, a share) that the
// kept-in-step copy replaces or believes as its own record. One implementation per platform.

#include "platform/Result/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The largest picture or playlist read.
inline constexpr std::int64_t MaxPictureSize = std::int64_t{64} << 20;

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

// Reads the file at path as readGuardedFile does, whatever its size, handing its content to take
// piece by piece in order (data is empty): a lossy audio file that the copy takes as it is. take
// returning false ends the read, Refused, with problem left as take set it.
using GuardedPieces = std::function<bool(const char* piece, std::int64_t size, QString& problem)>;
GuardedRead streamGuardedFile(const QString& path, FileTrust trust, const GuardedPieces& take);

// Whether what stands at path (not followed) is a file trust accepts; the failure says why not.
Result<> isTrustedFile(const QString& path, FileTrust trust);
