/*
 * Hands names to and from the system as UTF-16, with UTF-8 as their byte form, and so never
 * reports an escaped byte.
 */
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>

// Windows names are UTF-16, which a QString holds as it is.

QByteArray encodeFileName(const QString& path)
{
    return path.toUtf8();
}

QString decodeFileName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

std::filesystem::path toFilesystemPath(const QString& path)
{
    return {path.toStdWString()};
}

QString fromFilesystemPath(const std::filesystem::path& path)
{
    return QString::fromStdWString(path.native());
}

bool hasEscapedBytes(const QString&)
{
    return false;
}

QStringList programArguments(int, char**)
{
    // Qt's list begins with the program's name, which mid(1) drops.
    return QCoreApplication::arguments().mid(1);
}
