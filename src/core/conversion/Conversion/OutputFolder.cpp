#include "conversion/Conversion/OutputFolder.h"

#include "conversion/Conversion/FileNaming.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>

namespace {

// The most bytes (UTF-16 code units on Windows) that one name may have on the disks music goes to.
constexpr std::size_t LongestName = 255;

// Why the first missing folder of path cannot be made, when its name says so: too long, or with a
// character its disk refuses (which the disk itself reports as "not permitted" or "not found").
// Empty otherwise.
QString nameFault(const std::filesystem::path& path)
{
    std::filesystem::path existing;
    for (const std::filesystem::path& part : path) {
        std::error_code error;
        const std::filesystem::path next = existing / part;
        if (existing.empty() || std::filesystem::is_directory(next, error)) {
            existing = next;
            continue;
        }
        if (part.native().size() > LongestName)
            return QCoreApplication::translate("FileNaming",
                                               "a folder name is too long (%1 bytes, at most %2)")
                .arg(part.native().size())
                .arg(LongestName);
        if (const char refused = refusedNameCharacter(Path::fromNative(existing), fromFilesystemPath(part)))
            return QCoreApplication::translate("FileNaming", "the disk does not take %1 in a folder name")
                .arg(refusedCharacterName(QString(QLatin1Char(refused))));
        return {};
    }
    return {};
}

} // namespace

Result<> createOutputFolder(const Path& folder)
{
    const std::filesystem::path systemFolder = folder.native();
    std::error_code error;
    if (std::filesystem::is_directory(systemFolder, error))
        return {};
    std::filesystem::create_directories(systemFolder, error);
    if (!error && std::filesystem::is_directory(systemFolder, error))
        return {};
    const bool inTheWay = !error || error == std::errc::file_exists || error == std::errc::not_a_directory;
    QString cause = inTheWay ? QCoreApplication::translate("FileNaming", "a file is in the way") : QString();
    std::error_code absoluteError;
    if (cause.isEmpty())
        cause = nameFault(std::filesystem::absolute(systemFolder, absoluteError).lexically_normal());
    if (cause.isEmpty())
        cause = QString::fromLocal8Bit(error.message());
    return Failure{QStringLiteral("%1: %2").arg(folder.shown(), cause)};
}
