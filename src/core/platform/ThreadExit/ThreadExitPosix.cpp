// glibc runs a thread's thread_local destructors while their storage still holds them.

#include "platform/ThreadExit/ThreadExit.h"

void prepareThreadExit() {}
