#pragma once

// What a FLAC file says about itself, for the MP3 made from it: its Vorbis comments mapped onto
// the encoder's tag record, and its cover picture.

#include "Sonvale.Types.h"
#include "bass.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SourceTags
{
    // AlbumArtFile stays empty: the caller writes the cover to a file of its own when it wants it.
    TAudioTags Tags;
    // The front cover (picture type 3), otherwise the first picture; empty when there is none.
    QByteArray CoverMimeType;
    QByteArray CoverData;
};

// Reads the tags and the cover of an open stream (BASS_ChannelGetTags). A stream without
// them gives an empty record.
SourceTags readSourceTags(HSTREAM stream);

// Maps Vorbis comments ("KEY=value", UTF-8; keys in any case) onto the tag record:
//   TITLE, ARTIST, ALBUM, COMMENT (else DESCRIPTION), GENRE, COPYRIGHT, COMPOSER,
//   ORGANIZATION (else PUBLISHER, else LABEL), ALBUMARTIST (else "ALBUM ARTIST") as text;
//   DATE (else YEAR) as its leading year; TRACKNUMBER ("3" or "3/12") with TRACKTOTAL (else
//   TOTALTRACKS, else the "/12"); DISCNUMBER with DISCTOTAL (else TOTALDISCS, else its own "/2")
//   as the disc text "1/2".
// A field given several times keeps each distinct value once, joined by MultipleValueSeparator,
// in file order. Empty values are ignored.
TAudioTags mapVorbisComments(const QList<QByteArray>& comments);

inline const QString MultipleValueSeparator = QStringLiteral("; ");

// The file name suffix (".jpg", ".png" or ".gif") for a picture the encoder takes as album art, or
// an empty string for one it refuses. The encoder goes by the first bytes of the data, not by its
// MIME type or file name, and takes only JPEG, PNG and GIF.
QString albumArtFileSuffix(const QByteArray& data);
