/*
 * Opens a handle, checks what it leads to through that handle, and reads from it, so a name that
 * changes hands in between does not matter. The trust argument is left unnamed because each level
 * gets the same check here. openGuarded closes the handle itself when it refuses; otherwise its
 * caller owns it and must close it on each path. As on Linux, the outcome stands at Refused from
 * the opening until the last byte has been read.
 */
#include "platform/GuardedRead/GuardedRead.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// The file at path opened for reading, a reparse point itself rather than what it leads to;
// INVALID_HANDLE_VALUE with missing or problem set when it is not a regular file. Windows keeps
// no owner that a shared folder's other users could not also hold, so trust asks no more.
HANDLE openGuarded(const QString& path, BY_HANDLE_FILE_INFORMATION& information, bool& missing,
                   QString& problem)
{
    const std::wstring name = path.toStdWString();
    // Sharing reads, writes and deletion lets the open succeed while another program holds the
    // file for one of these. Without FILE_FLAG_OPEN_REPARSE_POINT a link would be followed and the
    // attributes tested below would be its target's.
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The second code tells that a folder on the way is missing, which counts as a missing
        // file too.
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        problem = tr("it cannot be opened (error %1)").arg(error);
        return INVALID_HANDLE_VALUE;
    }
    // The order matters: pipes and devices drop out by their type first, and information must be
    // filled before its attributes are looked at.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        problem = tr("it is not a regular file");
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

GuardedRead readGuardedFile(const QString& path, std::int64_t maxSize, FileTrust)
{
    GuardedRead read;
    BY_HANDLE_FILE_INFORMATION information{};
    bool missing = false;
    const HANDLE file = openGuarded(path, information, missing, read.problem);
    if (file == INVALID_HANDLE_VALUE) {
        read.outcome = missing ? GuardedRead::Outcome::Missing : GuardedRead::Outcome::Refused;
        return read;
    }
    read.outcome = GuardedRead::Outcome::Refused;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    const auto size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    if (size > maxSize) {
        read.problem = tr("it is larger than such a file can be");
        CloseHandle(file);
        return read;
    }
    // The spare byte lets done pass the limit: with maxSize 100 and a size of 100, reading 101
    // bytes shows that the file has grown.
    read.data.resize(static_cast<qsizetype>(size) + 1);
    qsizetype done = 0;
    DWORD got = 0;
    bool failed = false;
    while (done < read.data.size()) {
        // The count is a DWORD, so the buffer must stay below 4 GB; MaxPictureSize, 64 MB, is well
        // within that.
        if (!ReadFile(file, read.data.data() + done, static_cast<DWORD>(read.data.size() - done), &got,
                      nullptr)) {
            // Leaves the loop instead of returning, so that the handle is closed in one place for
            // success and failure.
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    CloseHandle(file);
    if (failed) {
        read.problem = tr("it cannot be read");
        return read;
    }
    if (done > maxSize) {
        read.problem = tr("it is larger than such a file can be");
        return read;
    }
    read.data.resize(done);
    read.outcome = GuardedRead::Outcome::Read;
    return read;
}

GuardedRead streamGuardedFile(const QString& path, FileTrust, const GuardedPieces& take)
{
    GuardedRead read;
    BY_HANDLE_FILE_INFORMATION information{};
    bool missing = false;
    const HANDLE file = openGuarded(path, information, missing, read.problem);
    if (file == INVALID_HANDLE_VALUE) {
        read.outcome = missing ? GuardedRead::Outcome::Missing : GuardedRead::Outcome::Refused;
        return read;
    }
    read.outcome = GuardedRead::Outcome::Refused;
    static constexpr DWORD PieceSize = 1 << 16;
    // Left uninitialized because only the got bytes that ReadFile wrote are handed on.
    QByteArray buffer(PieceSize, Qt::Uninitialized);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), PieceSize, &got, nullptr)) {
            read.problem = tr("it cannot be read");
            CloseHandle(file);
            return read;
        }
        // At the end of the file ReadFile succeeds with no bytes, which is what tells the end from
        // an error.
        if (got == 0)
            break;
        // take writes its reason straight into the result, whose outcome is still Refused.
        if (!take(buffer.constData(), got, read.problem)) {
            CloseHandle(file);
            return read;
        }
    }
    CloseHandle(file);
    read.outcome = GuardedRead::Outcome::Read;
    return read;
}

Result<> isTrustedFile(const QString& path, FileTrust)
{
    BY_HANDLE_FILE_INFORMATION information{};
    bool missing = false;
    QString problem;
    const HANDLE file = openGuarded(path, information, missing, problem);
    if (file == INVALID_HANDLE_VALUE)
        return Failure{problem};
    CloseHandle(file);
    return {};
}
