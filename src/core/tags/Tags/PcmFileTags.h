#pragma once

// What a WAV or AIFF file says about itself, as TagLib reads it: the tags of its ID3 chunk
// ("id3 " or "ID3 ") and, for WAV, of its LIST/INFO chunk, named as Vorbis comments name them
// (TITLE, ARTIST, ALBUM, TRACKNUMBER, DATE, ...), so that they reach the MP3 as a FLAC file's
// comments do; the pictures of the ID3 chunk; and the size of its audio.

#include "tags/Tags/SourceTags.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

struct PcmFileTags
{
    bool readable = false; // false when the file is neither WAV nor AIFF (or cannot be read)
    // Sorted by key, each value of a key in the order the tag holds them. Where both chunks hold
    // a key, the ID3 chunk's values count.
    QList<std::pair<QString, QString>> comments;
    QList<SourcePicture> pictures; // only when asked for
    // The bytes of audio the header states: sample frames times channels times bytes per sample.
    std::int64_t audioBytes = 0;
};

PcmFileTags readPcmFileTags(const Path& path, bool withPictures);
