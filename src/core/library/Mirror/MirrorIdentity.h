#pragma once

// The identity of a kept-in-step copy: a random value kept in DEST (CopyIdentityName), which each
// MP3 the copy makes records, so that a file is the copy's only when it names it.

#include "library/Mirror/MirrorPlan.h"
#include "platform/Result/Result.h"

#include <QString>

inline const QString CopyIdentityName = QStringLiteral(".quenby-copy");

struct CopyIdentity
{
    QString id; // empty when destination has none yet
    // Set when the file there is not one this user alone can have written (another user's copy,
    // a link, no regular file): nothing may be done in destination then.
    QString refusal;
    bool holdsNone = false; // a file of this user's stands there but holds no identity
};

// The identity of the copy kept in destination.
CopyIdentity readCopyIdentity(const QString& destination);
// The identity, made (at random, written whole or not at all) when destination has none yet.
// Fails, with the reason, when it can be neither read nor made, or is another user's.
Result<QString> establishCopyIdentity(const QString& destination);

// Once a plan made before DEST had an identity may be applied: the identity established then
// (establishCopyIdentity) goes into the plan and the marks it writes.
void adoptCopyIdentity(MirrorPlan& plan, const QString& identity);
