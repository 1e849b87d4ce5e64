#pragma once

// A second descriptor on an open file, for a reader that closes the descriptor it is given
// (TagLib's FileStream) while the caller keeps its own. One implementation per platform: dup on
// POSIX systems, the C runtime's _dup on Windows.

#include <QString>

// A new read-write descriptor on the file that fd is open on, sharing its position; -1, with the
// system's reason, when none can be made.
int copyDescriptor(int fd, QString& reason);

// Closes a descriptor that copyDescriptor made and nobody took over.
void closeDescriptor(int fd);
