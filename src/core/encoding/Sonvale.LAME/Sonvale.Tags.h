#pragma once

// ID3 frame identifiers of the tag fields, in the field order of TAudioTags with Track and
// TrackCount sharing one entry: title, artist, album, year, comment, track, genre, copyright,
// composer, publisher.

#include <array>

inline constexpr std::array<const char*, 10> ID3v22FrameIDs = {"TT2", "TP1", "TAL", "TYE", "COM",
                                                               "TRK", "TCO", "TCR", "TCM", "TPB"};
inline constexpr std::array<const char*, 10> ID3v23FrameIDs = {"TIT2", "TPE1", "TALB", "TYER", "COMM",
                                                               "TRCK", "TCON", "TCOP", "TCOM", "TPUB"};
