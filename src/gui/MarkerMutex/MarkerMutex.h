#pragma once

#include <QString>

// Marks the running process with a system-wide name for as long as the object lives (for the
// program: the whole process). Another process can tell that the name is taken; the program itself
// never asks, and a second instance that cannot take the name runs just the same. Works before
// the application object exists.
class MarkerMutex
{
public:
    explicit MarkerMutex(const QString& name);
    ~MarkerMutex();
    MarkerMutex(const MarkerMutex&) = delete;
    MarkerMutex& operator=(const MarkerMutex&) = delete;

private:
    // Linux: the socket's descriptor, -1 for none; Windows: the mutex handle, 0 for none.
    qintptr FHandle = -1;
};
