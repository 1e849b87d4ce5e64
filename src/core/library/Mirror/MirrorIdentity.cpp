#include "library/Mirror/MirrorIdentity.h"

#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Paths/FilePath.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

} // namespace

CopyIdentity readCopyIdentity(const QString& destination)
{
    CopyIdentity identity;
    const QString path = joinPath(destination, CopyIdentityName);
    const GuardedRead read = readGuardedFile(path, MaxRecordSize, FileTrust::Record);
    switch (read.outcome) {
    case GuardedRead::Outcome::Missing:
        break;
    case GuardedRead::Outcome::Refused:
        identity.refusal =
            tr("%1 is not this user's own copy (%2); it is never taken over").arg(path, read.problem);
        break;
    case GuardedRead::Outcome::Read: {
        const QByteArray text = read.data.trimmed();
        static const QRegularExpression Hex(QStringLiteral("^[0-9a-f]{32}$"));
        if (Hex.match(QString::fromLatin1(text)).hasMatch())
            identity.id = QString::fromLatin1(text);
        else
            identity.holdsNone = true;
        break;
    }
    }
    return identity;
}

Result<QString> establishCopyIdentity(const QString& destination)
{
    const CopyIdentity found = readCopyIdentity(destination);
    if (!found.refusal.isEmpty())
        return Failure{found.refusal};
    if (!found.id.isEmpty())
        return found.id;
    QByteArray random(16, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString made = QString::fromLatin1(random.toHex());
    // Never over one that appeared meanwhile: then that one is the copy's. A file of this user's
    // that holds no identity (a run stopped while it made it, on a disk without renames that never
    // replace) names no MP3 and is replaced.
    QStringList warnings; // an identity lost in a crash is made again, and disowns nothing of the user's
    const Result<> written = writeWholeFile(Path(destination) / CopyIdentityName, made.toLatin1() + '\n',
                                            found.holdsNone, warnings);
    // One that another run made meanwhile counts as well.
    const CopyIdentity now = readCopyIdentity(destination);
    if (!now.id.isEmpty())
        return now.id;
    if (!written)
        return written.failure();
    return Failure{now.refusal.isEmpty()
                       ? tr("the identity of the copy in %1 cannot be read").arg(destination)
                       : now.refusal};
}

void adoptCopyIdentity(MirrorPlan& plan, const QString& identity)
{
    plan.copyId = identity;
    for (MirrorItem& item : plan.items)
        for (auto& [description, value] : item.marks)
            if (description == MarkCopy)
                value = identity;
}
