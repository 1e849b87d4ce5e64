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

bool establishCopyIdentity(const QString& destination, QString& identity, QString& reason)
{
    const CopyIdentity found = readCopyIdentity(destination);
    identity = found.id;
    if (!found.refusal.isEmpty())
        reason = found.refusal;
    if (!identity.isEmpty() || !found.refusal.isEmpty())
        return !identity.isEmpty();
    QByteArray random(16, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString made = QString::fromLatin1(random.toHex());
    // Never over one that appeared meanwhile: then that one is the copy's. A file of this user's
    // that holds no identity (a run stopped while it made it, on a disk without renames that never
    // replace) names no MP3 and is replaced.
    QStringList warnings; // an identity lost in a crash is made again, and disowns nothing of the user's
    if (!writeWholeFile(joinPath(destination, CopyIdentityName), made.toLatin1() + '\n', found.holdsNone,
                        warnings, reason) &&
        readCopyIdentity(destination).id.isEmpty())
        return false;
    const CopyIdentity written = readCopyIdentity(destination);
    identity = written.id;
    if (identity.isEmpty())
        reason = written.refusal.isEmpty()
                     ? tr("the identity of the copy in %1 cannot be read").arg(destination)
                     : written.refusal;
    return !identity.isEmpty();
}

void adoptCopyIdentity(MirrorPlan& plan, const QString& identity)
{
    plan.copyId = identity;
    for (MirrorItem& item : plan.items)
        for (auto& [description, value] : item.marks)
            if (description == MarkCopy)
                value = identity;
}
