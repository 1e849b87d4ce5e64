/*
 * Copies a file into an open descriptor while hashing it, and compares two files by content.
 * Copying and hashing both take the source piece by piece from streamGuardedFile, and both give
 * SHA-1 as hex, so a copy's digest can be compared directly with what contentDigest returns.
 */
#include "conversion/Conversion/FileCopy.h"

#include "platform/GuardedRead/GuardedRead.h"
#include "platform/Paths/NativePath.h"

#include <QCryptographicHash>
#include <QFile>

#include <filesystem>

FileCopy copyFileInto(const QString& source, int fd)
{
    FileCopy copy;
    QFile out;
    // DontCloseHandle leaves fd open when out is destroyed, so closing it stays with the caller.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        copy.outcome = FileCopy::Outcome::WriteFailed;
        copy.reason = out.errorString();
        return copy;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    bool writeFailed = false;
    const GuardedRead read = streamGuardedFile(source, FileTrust::Regular,
                                               [&](const char* piece, std::int64_t size, QString& problem) {
                                                   if (out.write(piece, size) != size) {
                                                       // Kept apart from the read's own outcome, so that a
                                                       // stream stopped here is reported as WriteFailed and
                                                       // not as a fault of the source.
                                                       writeFailed = true;
                                                       problem = out.errorString();
                                                       return false;
                                                   }
                                                   hash.addData(QByteArrayView(piece, size));
                                                   copy.size += size;
                                                   return true;
                                               });
    copy.reason = read.problem;
    // QFile buffers what it is given, so the last bytes may fail only at the flush; without it a
    // copy cut short there would count as Copied.
    if (writeFailed || (read.outcome == GuardedRead::Outcome::Read && !out.flush())) {
        copy.outcome = FileCopy::Outcome::WriteFailed;
        if (!writeFailed)
            copy.reason = out.errorString();
        return copy;
    }
    switch (read.outcome) {
    case GuardedRead::Outcome::Read:
        copy.outcome = FileCopy::Outcome::Copied;
        copy.digest = hash.result().toHex();
        break;
    case GuardedRead::Outcome::Missing:
        copy.outcome = FileCopy::Outcome::SourceMissing;
        break;
    case GuardedRead::Outcome::Refused:
        copy.outcome = FileCopy::Outcome::SourceRefused;
        break;
    }
    return copy;
}

QByteArray contentDigest(const QString& path)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const GuardedRead read =
        streamGuardedFile(path, FileTrust::Regular, [&](const char* piece, std::int64_t size, QString&) {
            hash.addData(QByteArrayView(piece, size));
            return true;
        });
    return read.outcome == GuardedRead::Outcome::Read ? hash.result().toHex() : QByteArray();
}

bool sameContent(const QString& a, const QString& b)
{
    std::error_code error;
    const auto sizeA = std::filesystem::file_size(toFilesystemPath(a), error);
    if (error)
        return false;
    const auto sizeB = std::filesystem::file_size(toFilesystemPath(b), error);
    // Different sizes settle the answer before either file is hashed: 4000 against 4001 bytes ends
    // here.
    if (error || sizeA != sizeB)
        return false;
    const QByteArray digest = contentDigest(a);
    // A failed read gives an empty digest; without the first test, two unreadable files would
    // count as equal.
    return !digest.isEmpty() && digest == contentDigest(b);
}
