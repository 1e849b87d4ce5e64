/*
 * Walks the string one UTF-16 unit at a time, joining surrogate pairs into one code point, and
 * writes each code point in one to four bytes. The order of the tests matters: pairs come first,
 * so a low surrogate reaching the later branches is unpaired.
 */
#include "audio/AudioLibrary/Utf16.h"

namespace quenby::audio {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string utf16ToUtf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        // Looking at p[1] stays inside the string, since p[0] is not the terminator.
        if (isHighSurrogate(p[0]) && isLowSurrogate(p[1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(p[0]) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
            ++p;
        } else if (*p >= 0xDC80 && *p <= 0xDCFF) {
            // An escaped byte of a name that is not valid UTF-8 (the paths module's rule).
            out += static_cast<char>(*p - 0xDC00);
        } else if (isHighSurrogate(*p) || isLowSurrogate(*p)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, *p);
        }
    }
    return out;
}

} // namespace quenby::audio
