#pragma once

// A lossy audio file of the library goes into the copy as it is, byte for byte: encoding it again
// would only lose quality. The source is read as a folder picture is (GuardedRead.h: a regular
// file, no link followed, no FIFO waited on), whatever its size.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct FileCopy
{
    enum class Outcome
    {
        Copied,
        SourceMissing,
        SourceRefused, // reason says why it is not read
        WriteFailed,   // reason says why
    };
    Outcome outcome = Outcome::SourceMissing;
    QString reason;
    QByteArray digest; // SHA-1 of the bytes copied, in hexadecimal digits
    std::int64_t size = 0;
};

// Copies the file at source into the open file fd, from its current position.
FileCopy copyFileInto(const QString& source, int fd);

// The SHA-1 (hexadecimal) of the file at path as copyFileInto would read it; empty when it
// cannot be read so.
QByteArray contentDigest(const QString& path);

// Whether the files at a and b hold the same bytes; false when either cannot be read.
bool sameContent(const QString& a, const QString& b);
