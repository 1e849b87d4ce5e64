#pragma once

// How the kept-in-step copy writes its files: MP3s it re-tags or moves, folder pictures and its
// own small records all go through the conversion's write path (a temporary file, flushed, given
// its name without replacing what it must not), with the conversion's warnings.

#include "TemporaryOutput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

QString withoutTrailingDelimiter(QString folder);
// The folder that holds path, without a trailing delimiter.
QString folderOfPath(const QString& path);

// Flushes output and gives it the name target; without replace nothing standing there is
// replaced. A folder that could not be flushed afterwards adds a warning. False, with the reason,
// when the file could not be published.
bool publishOutput(TemporaryOutput& output, const QString& target, bool replace, QStringList& warnings,
                   QString& reason);

// Writes data as the file at path, whole or not at all, through publishOutput.
bool writeWholeFile(const QString& path, const QByteArray& data, bool replace, QStringList& warnings,
                    QString& reason);

// The content of the file at path; ok is false when it cannot be read.
QByteArray readWholeFile(const QString& path, bool& ok);
