/*
 * Builds a FAT32 or exFAT disk in an image file and mounts it by running command-line tools, each
 * reporting failure as text and success as an empty string. mount notes in FLoop and FMounted what
 * it has acquired as soon as it has it, so the destructor undoes just those steps, even when mount
 * gave up halfway.
 */
#include "MountedDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Both output channels are merged so the message holds whatever the program printed, on either
// one. A program that printed nothing, for example because it could not start, is described by
// Qt's errorString instead.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        return QStringLiteral("%1 failed: %2").arg(program, said.isEmpty() ? process.errorString() : said);
    }
    return {};
}

MountedDisk::~MountedDisk()
{
    // A user's own FUSE mount (not root) is undone by fusermount.
    if (FMounted && !runTool(QStringLiteral("umount"), {QStringLiteral("-l"), FRoot}).isEmpty())
        runTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), FRoot});
    // Comes after the unmount because the exFAT file system sits on this device. FLoop stays empty
    // for the other disks, as fusefat takes the image file itself.
    if (!FLoop.isEmpty())
        runTool(QStringLiteral("losetup"), {QStringLiteral("-d"), FLoop});
}

QString MountedDisk::mount(Disk disk, const QString& work, int megabytes)
{
    FRoot = work + QStringLiteral("/disk");
    QDir().mkpath(FRoot);
    if (disk == Disk::Folder)
        return {};
    const QString image = work + QStringLiteral("/disk.img");
    QFile file(image);
    // Megabytes become bytes by the shift: 64 gives 67108864. Widening to qint64 first keeps 2048
    // and more from overflowing an int.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20))
        return QStringLiteral("cannot make the image");
    file.close();
    const QStringList tools =
        disk == Disk::Fat32 ? QStringList{QStringLiteral("mkfs.vfat"), QStringLiteral("fusefat")}
                            : QStringList{QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse"),
                                          QStringLiteral("losetup")};
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            return tool + QStringLiteral(" is not installed");
    }
    if (!QFile::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("no /dev/fuse");
    if (disk == Disk::Fat32) {
        if (QString error =
                runTool(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), image});
            !error.isEmpty())
            return error;
        if (QString error = runTool(QStringLiteral("fusefat"),
                                    {QStringLiteral("-o"), QStringLiteral("rw+"), image, FRoot});
            !error.isEmpty())
            return error;
        FMounted = true;
        return {};
    }
    if (QString error = runTool(QStringLiteral("mkfs.exfat"), {image}); !error.isEmpty())
        return error;
    QProcess losetup;
    // Run directly rather than through runTool, which drops the output of a successful program:
    // --show prints the device that -f picked.
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
    if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0)
        return QStringLiteral("no loop device: ") + QString::fromLocal8Bit(losetup.readAllStandardError());
    // Stored before mounting, so the destructor detaches the device even if the mount below fails.
    FLoop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    if (QString error = runTool(QStringLiteral("mount.exfat-fuse"), {FLoop, FRoot}); !error.isEmpty())
        return error;
    FMounted = true;
    return {};
}
