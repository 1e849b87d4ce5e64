/*
 * Writes an executable shell script called lame and changes this process's PATH, which child
 * processes started later inherit.
 */
#include "StandInEncoder.h"

#include <QDir>
#include <QFile>

bool installStandInEncoder(const QString& folder, const QByteArray& script, const QByteArray& searchPath)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/lame"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + script);
    file.close();
    // Without the execute bit the script could not be started as a program.
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return false;
    qputenv("PATH", QFile::encodeName(folder) + ':' + searchPath);
    return true;
}
