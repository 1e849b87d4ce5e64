/*
 * Derives the plug-in's path from the program's folder; only the first candidate is tested, so the
 * returned path may lead to nothing.
 */
#include "PluginLocation.h"

#include <QDir>
#include <QFileInfo>

QString flacPluginPath(const QString& programFolder)
{
#ifdef Q_OS_WIN
    const QString fileName = QStringLiteral("bassflac.dll");
#else
    const QString fileName = QStringLiteral("libbassflac.so");
#endif
    const QDir folder(programFolder);
    const QString beside = folder.absoluteFilePath(fileName);
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    const QString installed = folder.absoluteFilePath(QStringLiteral("../lib/quenby/") + fileName);
    // Cleaning resolves the "..": "/opt/bin" leads to "/opt/lib/quenby/".
    return QDir::toNativeSeparators(QDir::cleanPath(installed));
}
