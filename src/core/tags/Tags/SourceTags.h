#pragma once

// What a source file says about itself, for the MP3 made from it: a FLAC file's Vorbis comments
// and pictures, as the metadata reader (FlacMetadata.h) gives them, in Qt's types and with the
// reader's findings worded as warnings; a WAV or AIFF file's tags as PcmFileTags.h reads them,
// named as Vorbis comments, so that every later step treats them alike.

#include "platform/Paths/Path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

struct SourcePicture
{
    std::uint32_t type = 0; // as in ID3v2's APIC frame: 3 front cover, 4 back cover, ...
    QByteArray mimeType;
    QString description;
    QByteArray data;
};

struct SourceTags
{
    bool readable = false; // false when the file could not be read as FLAC, Ogg FLAC, WAV or AIFF
    // Each comment as written ("Artist", "Пісня"), in file order; a key given several times
    // appears once per value.
    QList<std::pair<QString, QString>> comments;
    QList<SourcePicture> pictures;
};

// Reads the comments (and, with withPictures, the pictures) of the native FLAC, Ogg FLAC, WAV or
// AIFF file at path. What cannot be carried over whole is left out and named in warnings: a value holding a
// null character (that value alone), and a damaged tag or picture block, at which reading stops
// as the reference decoder's does (the blocks before it are kept). Comments with an empty value
// are left out silently. Bytes that are not valid UTF-8 become U+FFFD. Never fails the
// conversion: an unreadable file gives an empty record that is not readable.
SourceTags readSourceTags(const Path& path, bool withPictures, QStringList& warnings);
