#pragma once

#include <string>

namespace quenby::audio {

// Converts a null-terminated UTF-16 string to the bytes of a Linux file name: UTF-8, except that an
// unpaired U+DC80..U+DCFF stands for the byte 0x80..0xFF of a name that is not valid UTF-8 (the
// escape the paths module writes). Any other unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text);

} // namespace quenby::audio
