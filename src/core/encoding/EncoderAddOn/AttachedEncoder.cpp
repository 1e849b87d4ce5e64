#include "encoding/EncoderAddOn/AttachedEncoder.h"

#include <algorithm>
#include <cstring>

void setLastErrorLine(BASS_ENCODE_EXIT& exit, const std::string& text)
{
    // Cut a long line at a character boundary: back up over UTF-8 continuation bytes.
    std::size_t length = std::min(text.size(), sizeof exit.lastErrorLine - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(exit.lastErrorLine, text.data(), length);
    exit.lastErrorLine[length] = '\0';
}
