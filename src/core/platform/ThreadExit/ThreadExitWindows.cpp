// QRegularExpression's JIT keeps a stack for each thread that matches a pattern in a thread_local
// object with a destructor, made on the thread's first match (the covers' and tags' patterns run on
// every worker). Without the JIT, Qt never makes it; the patterns here are short and match short
// names, where the interpreter is as good. Qt reads the setting once, at the first pattern it
// compiles.

#include "platform/ThreadExit/ThreadExit.h"

#include <QByteArray>
#include <QtGlobal>

void prepareThreadExit()
{
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
}
