#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>

// Paths as the system spells them. A Linux file name is a string of bytes that need not be UTF-8;
// a QString holds any of them without loss: each byte that is not part of valid UTF-8 is kept as
// the unpaired surrogate U+DC00 + byte (the "surrogate escape" that Python uses), which valid text
// never contains. Every path that reaches the system (open, mkdir, rename, a child's arguments)
// goes through these, never through QFile::encodeName, which would turn such a byte into "?".
// On Windows names are UTF-16 and pass unchanged.

// The system's bytes for Path (Linux); UTF-8 on Windows.
QByteArray encodeFileName(const QString& path);
// Path for the system's bytes Name; inverse of encodeFileName.
QString decodeFileName(const QByteArray& name);

std::filesystem::path toFilesystemPath(const QString& path);
QString fromFilesystemPath(const std::filesystem::path& path);

// True when Path holds a byte that is not valid UTF-8 (an escaped byte): such a name cannot be
// shown or handed to programs that expect text without changing it.
bool hasEscapedBytes(const QString& path);

// The program's arguments after its name, as names of files: on Linux each argument's bytes as
// decodeFileName reads them (QCoreApplication::arguments() would turn a byte that is not UTF-8
// into U+FFFD); on Windows the UTF-16 command line. Needs the application object.
QStringList programArguments(int argc, char** argv);
