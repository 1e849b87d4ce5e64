#include "FileAdmission.h"

#include "Vellmore.Common.h"

#include <QFileInfo>

bool IsAdmissibleFileName(const QString& FileName)
{
    return MatchesMaskList(FileName, QStringLiteral("*.flac"));
}

bool PathNamesFolder(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}
