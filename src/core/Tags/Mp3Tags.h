#pragma once

// The ID3 tags of an MP3 made from a FLAC file, written with TagLib.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct Mp3TagOptions
{
    bool sourceTags = false; // the FLAC file's tags
    bool pictures = false;   // its pictures (front cover as type 3, others with their type)
    bool id3v23 = false;     // ID3v2.3 (UTF-16) instead of ID3v2.4 (UTF-8)
    bool id3v1 = false;      // an ID3v1 tag at the end as well
    // TXXX frames written whatever the rest says: what a kept-in-step copy records about the
    // source it was made from (description, value).
    QList<std::pair<QString, QString>> userText;
};

// Gives the MP3 open read-write as fd (left open) its ID3v2 tag (and ID3v1 if asked), made
// from the FLAC file at flacPath as options say, replacing any tag it had. Things left out
// (a picture too large or not an image, a value with a NUL) are added to warnings. False, with
// the reason, when the file cannot be written.
bool writeMp3Tags(int fd, const QString& flacPath, const Mp3TagOptions& options, QStringList& warnings,
                  QString& reason);
