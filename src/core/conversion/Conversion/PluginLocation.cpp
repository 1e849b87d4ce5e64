/*
 * Builds the platform's file name for a plug-in and prefers the copy beside the program. The
 * installed path is the fallback and is returned without a check that anything exists there.
 */
#include "conversion/Conversion/PluginLocation.h"

#include <QDir>
#include <QFileInfo>

QString decoderPluginPath(const QString& programFolder, const QString& name)
{
#ifdef Q_OS_WIN
    const QString fileName = name + QStringLiteral(".dll");
#else
    const QString fileName = QStringLiteral("lib") + name + QStringLiteral(".so");
#endif
    const QDir folder(programFolder);
    const QString beside = folder.absoluteFilePath(fileName);
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    const QString installed = folder.absoluteFilePath(QStringLiteral("../lib/quenby/") + fileName);
    return QDir::toNativeSeparators(QDir::cleanPath(installed));
}
