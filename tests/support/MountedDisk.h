#pragma once

// The disks MP3 copies go to, for the tests: the test's own folder, and FAT32 and exFAT images
// mounted through their FUSE drivers (which refuse both renameat2(RENAME_NOREPLACE) and link).

#include <QString>
#include <QStringList>

enum class Disk
{
    Folder, // the test's own folder, on whatever the machine has (ext4, tmpfs)
    Fat32,
    ExFat,
};

// Runs program with arguments; empty when it exited with 0, else what it said.
QString runTool(const QString& program, const QStringList& arguments);

// One disk for one test: an image made and mounted through its FUSE driver (exFAT's wants a loop
// device), unmounted and detached on every way out.
class MountedDisk
{
public:
    MountedDisk() = default;
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;
    ~MountedDisk();

    // Mounts disk at work/disk (for Folder, only makes that folder). Empty when mounted; else why
    // not, for the test to skip.
    QString mount(Disk disk, const QString& work, int megabytes);

    const QString& root() const { return FRoot; }

private:
    QString FRoot;
    QString FLoop;
    bool FMounted = false;
};
