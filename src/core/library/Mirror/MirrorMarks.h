#pragma once

// What an MP3 made by Quenby records about the source file it was made from, and what a source
// file (FLAC, WAV or AIFF) says about itself: its metadata, and (read only when asked, by
// decoding) its audio's MD5.

#include <QList>
#include <QString>

#include <utility>

// The TXXX descriptions of a kept-in-step copy's marks.
inline const QString MarkCopy = QStringLiteral("QUENBY_COPY");           // the copy's identity
inline const QString MarkPath = QStringLiteral("QUENBY_PATH");           // the MP3's own path in it
inline const QString MarkSource = QStringLiteral("QUENBY_SOURCE");       // "Music/Artist/Album/01.flac"
inline const QString MarkAudioMd5 = QStringLiteral("QUENBY_AUDIO_MD5");  // of the decoded audio, hex
inline const QString MarkTagDigest = QStringLiteral("QUENBY_TAGS_SHA1"); // tags and pictures
inline const QString MarkSettings = QStringLiteral("QUENBY_SETTINGS");   // the encoder options
// The source's audio size, modification time and file number when the MP3 was made: while they
// stand, a FLAC file without a stored MD5 need not be decoded again.
inline const QString MarkSourceStat = QStringLiteral("QUENBY_SOURCE_STAT");
// With --apply-gain: the gain in dB the samples were scaled by ("-3.52"); none means 0.
inline const QString MarkAppliedGain = QStringLiteral("QUENBY_APPLIED_GAIN");
// A plain conversion's record: a digest of the source's path, audio, tags and the options.
inline const QString MarkMadeFrom = QStringLiteral("QUENBY_MADE_FROM");

struct SourceFacts
{
    QString problem;   // why the file cannot be read (damaged, no source, unreadable); else empty
    QString storedMd5; // the audio MD5 the stream records; empty when it leaves it zero, and for WAV and AIFF
    QString tagDigest; // over the Vorbis comments (a WAV or AIFF file's tags) and the pictures
    QString stat;      // audio size, modification time and file number, as MarkSourceStat has them
    bool frontCover = false; // it holds a front cover (picture type 3) of its own

    bool readable() const { return problem.isEmpty(); }
    bool operator==(const SourceFacts&) const = default;
};

struct SourceSummary;

// Reads the metadata of the native FLAC or Ogg FLAC file at flacPath (every stream the
// converter's decoder takes), or of the WAV or AIFF file there (its tags as PcmFileTags.h reads
// them, its stated audio size in the stat), never its audio; summary, when given, gets what that
// reading tells a selection and a size budget (of a FLAC file only).
SourceFacts readSourceFacts(const QString& flacPath, SourceSummary* summary = nullptr);

// The MD5 of flacPath's decoded audio, in the form a FLAC stream records it (each sample in its
// own width, little-endian, channels interleaved), so that it compares with a stored one. Empty,
// with the problem, when the audio cannot be decoded whole. A FLAC file is decoded by libFLAC; a
// WAV or AIFF file through the audio library, which must be open with its plug-in
// (AudioLibrarySession): mono and stereo files of up to 24 bits give the MD5 a FLAC file of the
// same samples stores.
QString decodeAudioMd5(const QString& flacPath, QString& problem);

struct Mp3Mark
{
    QString copy;
    QString path;
    QString source;
    QString audioMd5;
    QString tagDigest;
    QString settings;
    QString sourceStat;
    QString madeFrom;
    QString appliedGain;

    bool operator==(const Mp3Mark&) const = default;
};

// The TXXX frames (description, first value) of the MP3 at path; empty when it has no ID3v2 tag or
// cannot be read.
QList<std::pair<QString, QString>> readMp3UserText(const QString& mp3Path);
// The marks of the MP3 at path, from its ID3v2 tag; empty when it has none or cannot be read.
Mp3Mark readMp3Mark(const QString& mp3Path);
// The marks that the TXXX frames (description, value) hold.
Mp3Mark markOf(const QList<std::pair<QString, QString>>& frames);

// The TXXX frames for an MP3 of the copy copyId at mp3Path (below DEST), made from the source at
// relativeSource whose audio has audioMd5.
QList<std::pair<QString, QString>> marksFor(const QString& copyId, const QString& mp3Path,
                                            const QString& relativeSource, const SourceFacts& facts,
                                            const QString& audioMd5, const QString& settings);

// The value of the mark description among marks; empty when it is not there.
QString markValue(const QList<std::pair<QString, QString>>& marks, const QString& description);

// A path as the marks spell it: text, or for a path with bytes that are not UTF-8 (or one that
// could be mistaken for that form) those bytes percent-encoded after a prefix.
QString markPathText(const QString& path);
