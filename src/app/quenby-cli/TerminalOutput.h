#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// How quenby-cli writes to its standard output and error.

// Text followed by a line break, flushed, so that lines of several writers never mix.
void writeLine(std::FILE* stream, const QString& text);
// Rewrites the live status line of a terminal: Status, then as much of Names as fits the width.
void writeLiveLine(std::FILE* stream, const QString& status, const QStringList& names);
void clearLiveLine(std::FILE* stream);
