/*
 * Reads and writes whole files and lists folder trees; contentsBelow() joins filesBelow() and
 * readFile(), so an unreadable file appears there with empty contents.
 */
#include "FileContents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too, not just a refused open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order, so sorting makes lists comparable.
    files.sort();
    return files;
}

QMap<QString, QByteArray> contentsBelow(const QString& root)
{
    QMap<QString, QByteArray> contents;
    for (const QString& file : filesBelow(root))
        contents.insert(file, readFile(root + u'/' + file));
    return contents;
}
