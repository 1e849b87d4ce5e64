#pragma once

// The encoding choices and tag values that the encoder command line is built from.

#include "encoding/Sonvale.LAME/EncoderSettings.h"

#include <QString>

#include <cstdint>

// Tag values for the MP3 file. An empty string or a 0 means "no value".
struct TAudioTags
{
    QString Title;
    QString Artist;
    QString Album;
    std::int32_t Year = 0;
    QString Comment;
    std::int32_t Track = 0;
    std::int32_t TrackCount = 0; // written only together with Track
    QString Genre;
    QString Copyright;
    QString Composer;
    QString Publisher;
    QString AlbumArtist;  // written as the TPE2 frame
    QString Disc;         // TPOS text, for example "1" or "1/2"
    QString AlbumArtFile; // path of a JPEG, PNG or GIF picture for the encoder's album art
};
