#pragma once

// The encoding choices and tag values that the encoder command line is built from.

#include <QString>

#include <cstdint>

// How the number handed to the encoder is read: a constant bitrate, a variable-bitrate quality
// level, or an average bitrate. Held in one byte.
enum TBitrateMode : std::uint8_t
{
    bmCBR = 0, // "-b": kbit/s
    bmVBR = 1, // "-V": quality level, 0 best .. 9 worst
    bmABR = 2, // "--abr": kbit/s
};

// How an MP3 is encoded: what the encoder options say, whatever the tags.
struct EncoderSettings
{
    TBitrateMode mode = bmVBR;
    std::int32_t value = 5;   // quality level for bmVBR, kbit/s otherwise
    bool highQuality = false; // the encoder's slowest, best algorithm ("-q 0")

    bool operator==(const EncoderSettings&) const = default;
};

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
