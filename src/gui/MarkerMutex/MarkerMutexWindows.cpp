#include "MarkerMutex.h"

#include <windows.h>

// A named mutex that is never owned or waited on; when it already exists CreateMutexW opens it,
// and nothing looks at which of the two happened.
MarkerMutex::MarkerMutex(const QString& name)
    : FHandle(
          reinterpret_cast<qintptr>(CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()))))
{
}

MarkerMutex::~MarkerMutex()
{
    if (FHandle != 0)
        CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}
