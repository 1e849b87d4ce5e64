#pragma once

// The MP3's tags, written with TagLib straight into the file the encoder made: the FLAC file's
// comments mapped the way TagLib maps them between formats, its pictures, and what the caller adds.

#include "platform/Paths/Path.h"
#include "platform/Result/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class CoverCache;

struct Mp3TagOptions
{
    bool sourceTags = false; // the FLAC file's tags
    // Its pictures (front cover as type 3, others with their type); for a FLAC file without a front
    // cover of its own, its folder's picture (FolderCover.h) as the front cover.
    bool pictures = false;
    bool id3v23 = true; // ID3v2.3 (UTF-16), which every reader reads; false: ID3v2.4 (UTF-8)
    bool id3v1 = false; // an ID3v1 tag at the end as well
    int coverSize = 0;  // > 0: a front cover larger on its longest side is scaled down (CoverFit.h)
    // Where front covers are scaled, shared by the conversions of a run so that each distinct cover
    // is scaled once (CoverCache.h); none: each is scaled anew.
    std::shared_ptr<CoverCache> covers;
    // TXXX frames written whatever the rest says: what a kept-in-step copy records about the
    // source it was made from (description, value).
    QList<std::pair<QString, QString>> userText;

    // Whether there is anything to write at all.
    bool wanted() const { return sourceTags || pictures || id3v1 || !userText.isEmpty(); }
};

// Gives the MP3 open read-write as fd (left open) its ID3v2 tag (and ID3v1 if asked), made
// from the FLAC file at flacPath as options say, replacing any tag it had. Things left out
// (a picture too large or not an image, a value with a NUL) are added to warnings. Fails, with
// the reason, when the file cannot be written.
//
// The mapping is TagLib's property interface (ID3v2::Tag::setProperties), with what Vorbis
// comments and ID3 hold differently settled first: TRACKTOTAL and DISCTOTAL join their numbers
// ("3/12"), the common aliases ALBUM ARTIST, YEAR, DESCRIPTION and ORGANIZATION stand in for
// ALBUMARTIST, DATE, COMMENT and LABEL where those are missing, and LENGTH is dropped (a TLEN frame
// must state this MP3's length, which a comment cannot vouch for). Every other key TagLib knows no
// frame for becomes a TXXX frame named as the key (REPLAYGAIN_TRACK_GAIN, ...). Several comments
// (or lyrics) share one COMM (USLT) frame, one per line, as players read only the first such frame.
// A value its frame cannot hold, a date that is no ID3 timestamp or a genre number ID3 does not
// know, is kept as text in a TXXX frame named as the key, with a warning; a known genre number
// ("(17)", "17") is written as the genre's name. ID3v2.3 has no frame for some keys of 2.4 (MOOD,
// RELEASEDATE, ...): they become TXXX frames too, a date or original date that its frames (TYER,
// TDAT, TIME; TORY, a year) cannot hold whole is kept whole in a TXXX frame DATE or ORIGINALDATE
// besides them, and several values of one frame are joined with "/", as 2.3 has it. The ID3v1 tag
// holds each field's nearest Latin-1 spelling (Latin1Text.h), cut to the size of the field.
Result<> writeMp3Tags(int fd, const Path& flacPath, const Mp3TagOptions& options, QStringList& warnings);
