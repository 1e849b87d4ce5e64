#include "FileNaming.h"

#include "FilePath.h"

#include <QFileInfo>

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

qint64 GetFileSizeByPath(const QString& Path)
{
    const QFileInfo info(Path);
    return info.isFile() ? info.size() : 0;
}
