#pragma once

// What an MP3 in a kept-in-step copy records about the FLAC file it was made from, and what a FLAC
// file says about itself, read from its metadata blocks only (never its audio).

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The TXXX descriptions of the marks.
inline const QString MarkSource = QStringLiteral("QUENBY_SOURCE");       // "Music/Artist/Album/01.flac"
inline const QString MarkAudioMd5 = QStringLiteral("QUENBY_AUDIO_MD5");  // STREAMINFO MD5, hex
inline const QString MarkTagDigest = QStringLiteral("QUENBY_TAGS_SHA1"); // tags and pictures
inline const QString MarkSettings = QStringLiteral("QUENBY_SETTINGS");   // the encoder options
// Only where the audio MD5 is zero: the audio's byte count and the file's modification time.
inline const QString MarkAudioSize = QStringLiteral("QUENBY_AUDIO_SIZE");
inline const QString MarkModified = QStringLiteral("QUENBY_SOURCE_MTIME");

struct Mp3Mark;

struct SourceFacts
{
    QString problem;      // why the metadata cannot be read (damaged, not FLAC, unreadable); else empty
    QString audioMd5;     // empty when the file leaves it zero
    QString tagDigest;    // over the Vorbis comments and the pictures
    qint64 audioSize = 0; // bytes after the metadata blocks
    qint64 modified = 0;  // modification time, nanoseconds since the epoch

    bool readable() const { return problem.isEmpty(); }
    // The same audio as mark records: the same MD5, or (where there is none) the same size and time.
    bool sameAudio(const Mp3Mark& mark) const;
};

SourceFacts readSourceFacts(const QString& flacPath);

struct Mp3Mark
{
    bool present = false; // the MP3 carries a source mark at all
    QString source;
    QString audioMd5;
    QString tagDigest;
    QString settings;
    QString audioSize;
    QString modified;
};

// The mark of the MP3 at path, from its ID3v2 tag; not present when it has none or cannot be read.
Mp3Mark readMp3Mark(const QString& mp3Path);

// The TXXX frames for an MP3 made from the source at relativeSource with facts and settings.
QList<std::pair<QString, QString>> marksFor(const QString& relativeSource, const SourceFacts& facts,
                                            const QString& settings);
