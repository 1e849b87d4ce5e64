/*
 * Ties a shared flock to the lifetime of one open descriptor.
 */
#include "PackageLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PackageLock::PackageLock(const QString& package)
{
    const QByteArray name = QFile::encodeName(package + QStringLiteral("/.lock"));
    // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor and so prolonging
    // the lock.
    FDescriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (FDescriptor >= 0)
        ::flock(FDescriptor, LOCK_SH);
}

PackageLock::~PackageLock()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
}
