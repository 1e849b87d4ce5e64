#include "FileNaming.h"

#include "FilePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Index of the dot that begins the extension of the last path component, or -1.
qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= fileName.size() - ExtractFileName(fileName).size() ? dot : -1;
}

} // namespace

QString ReplaceExtension(const QString& FileName, const QString& Extension)
{
    const qsizetype dot = extensionDot(FileName);
    return (dot < 0 ? FileName : FileName.left(dot)) + Extension;
}

QString MakeNumberedFileName(const QString& FileName, int Number)
{
    const QString numbered = QStringLiteral(" (%1)").arg(Number);
    const qsizetype dot = extensionDot(FileName);
    if (dot < 0)
        return FileName + numbered;
    return FileName.left(dot) + numbered + FileName.mid(dot);
}

QString MakeUniqueFileName(const QString& FileName)
{
    QString candidate = FileName;
    for (int counter = 1; FileNameTaken(candidate);)
        candidate = MakeNumberedFileName(FileName, ++counter);
    return candidate;
}

bool FileNameTaken(const QString& Path)
{
    // QFileInfo follows links for exists(); isSymLink() tells about the entry itself.
    const QFileInfo info(Path);
    return info.exists() || info.isSymLink();
}

bool CreateOutputFolder(const QString& Folder, QString& Reason)
{
    if (QFileInfo(Folder).isDir())
        return true;
    errno = 0;
    if (QDir().mkpath(Folder) && QFileInfo(Folder).isDir())
        return true;
    const QString cause = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                     : QCoreApplication::translate("FileNaming", "a file is in the way");
    Reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Folder), cause);
    return false;
}

qint64 GetFileSizeByPath(const QString& Path)
{
    const QFileInfo info(Path);
    return info.isFile() ? info.size() : 0;
}
