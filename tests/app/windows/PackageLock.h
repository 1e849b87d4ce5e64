#pragma once

#include <QString>

// A shared hold on the Windows package: scripts/package-windows.sh takes the same lock, alone,
// while it writes the package, so a test never reads a package half rewritten, and a new package
// waits until the tests that read the old one have ended. Released when destroyed; a package
// without the lock file (made by hand) is read as it is.
class PackageLock
{
public:
    explicit PackageLock(const QString& package);
    ~PackageLock();
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

private:
    int FDescriptor = -1;
};
