#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Text for a terminal: names made harmless to print, and a live status line that never wraps.

// Name with every character that would act on the terminal instead of being shown replaced by a
// visible escape: C0 controls and DEL ("\n", "\t", "\x1b", ...), C1 controls ("\x9b"), and the
// bidirectional embeddings, overrides and isolates that would reorder the rest of the line
// ("\u202e"), and a byte of a name that is not valid UTF-8 (NativePath.h), shown as "\xe9".
// Everything else, a backslash included, is left as it is, so ordinary names print
// unchanged.
QString escapeForTerminal(const QString& name);

// Columns that Text takes on a terminal: combining marks take none, East Asian wide and full-width
// characters two, everything else one. Text is expected to be escaped already.
int displayWidth(const QString& text);

// The live line: Status (the counter, the percentage, the time left), then the Names of the files
// being encoded (each escaped with EscapeForTerminal, separated by ", "), in fewer than Width
// columns, so that the line never reaches the last column and never wraps. Names that do not fit
// share the room left, each losing characters from its middle, where "..." stands for them,
// keeping its beginning and its end (the extension); names that get too little room to show
// anything are left out from the end. When even Status alone is too wide, Status is cut at its
// end and no name is shown.
QString fitLiveLine(const QString& status, const QStringList& names, int width);

// The width in columns of the terminal Stream writes to, asked anew on every call so that a
// resized terminal is followed; the COLUMNS environment variable when Stream is no terminal or
// the terminal does not tell, and 80 when neither does.
int terminalWidth(std::FILE* stream);
