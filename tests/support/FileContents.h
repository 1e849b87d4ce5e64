#pragma once

// Whole files read and written by the tests, and the files of a folder tree.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Replaces the file with data, making the folder it goes in when it is missing.
bool writeFile(const QString& path, const QByteArray& data);

// Every file below root, hidden ones too, by its path relative to root, sorted.
QStringList filesBelow(const QString& root);

// The same files with their contents.
QMap<QString, QByteArray> contentsBelow(const QString& root);
