#include "StandInEncoder.h"

#include <QDir>
#include <QFile>

bool installStandInEncoder(const QString& Folder, const QByteArray& Script, const QByteArray& SearchPath)
{
    QDir().mkpath(Folder);
    QFile file(Folder + QStringLiteral("/lame"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + Script);
    file.close();
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return false;
    qputenv("PATH", QFile::encodeName(Folder) + ':' + SearchPath);
    return true;
}
