#pragma once

// How an MP3 is encoded, in types of the language alone: the MP3 encoder in the process takes
// these too, and is also built where there is no Qt.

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
