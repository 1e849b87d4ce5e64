/*
 * Converts file names between QString, UTF-8 bytes and std::filesystem::path, and supplies the
 * program's arguments.
 */
#include "NativePath.h"

#include <QCoreApplication>

// Windows names are UTF-16, which a QString holds as it is.

QByteArray encodeFileName(const QString& Path)
{
    return Path.toUtf8();
}

QString decodeFileName(const QByteArray& Name)
{
    return QString::fromUtf8(Name);
}

std::filesystem::path toFilesystemPath(const QString& Path)
{
    return {Path.toStdWString()};
}

QString fromFilesystemPath(const std::filesystem::path& Path)
{
    return QString::fromStdWString(Path.native());
}

bool hasEscapedBytes(const QString&)
{
    return false;
}

QStringList programArguments(int, char**)
{
    // Needs a live QCoreApplication, which is why the parameters go unused; mid(1) drops the
    // program name.
    return QCoreApplication::arguments().mid(1);
}
