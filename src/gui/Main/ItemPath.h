#pragma once

#include <QString>

// Length of the folder part of Path: everything up to and including its last path delimiter, by
// the platform's rules ("/" on Linux; backslash, "/" or drive colon on Windows). 0 when Path has none.
qsizetype FolderPartLength(const QString& Path);
