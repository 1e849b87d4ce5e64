#pragma once

#include <string>

namespace quenby::audio {

// Converts a null-terminated UTF-16 string to UTF-8. An unpaired surrogate becomes U+FFFD, so the
// result always names some file, just not one that exists.
std::string utf16ToUtf8(const char16_t* text);

} // namespace quenby::audio
