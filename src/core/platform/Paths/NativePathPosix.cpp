/*
 * Turns file names from bytes to QString and back without loss. Decoding checks the UTF-8 itself,
 * copies valid runs as text and maps each other byte to one escape; encoding finds these escapes
 * and writes the bytes again. Both directions rest on the same range of escapes, so a change to
 * one needs the matching change in the other.
 */
#include "platform/Paths/NativePath.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscapedByte(char16_t c)
{
    // Starts at 0x80 because a byte below that is valid UTF-8 by itself and is never escaped.
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts there: overlong forms,
// encoded surrogates and values beyond U+10FFFF are not valid.
qsizetype validSequenceLength(const QByteArray& text, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(text.at(k)); };
    const unsigned char lead = at(i);
    qsizetype length = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above only values beyond U+10FFFF, so
    // neither is a lead here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is not valid; this also keeps at() within the
    // text.
    if (i + length > text.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if (!isContinuation(at(i + k)))
            return 0;
        value = (value << 6) | (at(i + k) & 0x3F);
    }
    // Two bytes need no test, since the lead C2 already gives at least 0x80. Surrogates must fail:
    // ED B2 80 spells U+DC80, which here stands for the single byte 80.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QByteArray encodeFileName(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0; // the run of ordinary text not yet copied
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (!isEscapedByte(c))
            continue;
        // A low surrogate right after a high one is half of a pair, not an escape.
        if (i > 0 && path.at(i - 1).isHighSurrogate())
            continue;
        // The text before the escape goes first, to keep the order; then U+DCE9 becomes the byte
        // E9.
        bytes += QStringView(path).mid(start, i - start).toUtf8();
        bytes += static_cast<char>(c - EscapeBase);
        start = i + 1;
    }
    bytes += QStringView(path).mid(start).toUtf8();
    return bytes;
}

QString decodeFileName(const QByteArray& name)
{
    QString path;
    path.reserve(name.size());
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        const qsizetype length = validSequenceLength(name, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // For the bytes "caf" and E9, E9 lacks its two followers: "caf" is copied, then U+DCE9
        // added. Only one byte is passed over, so the next may start a valid sequence.
        path += QString::fromUtf8(name.constData() + start, i - start);
        path += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(name.at(i))));
        start = ++i;
    }
    path += QString::fromUtf8(name.constData() + start, name.size() - start);
    return path;
}

std::filesystem::path toFilesystemPath(const QString& path)
{
    const QByteArray bytes = encodeFileName(path);
    return {std::string(bytes.constData(), static_cast<size_t>(bytes.size()))};
}

QString fromFilesystemPath(const std::filesystem::path& path)
{
    return decodeFileName(QByteArray::fromStdString(path.native()));
}

bool hasEscapedBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        // The same test as in encodeFileName, so a surrogate that belongs to a pair, as in an
        // emoji, does not count.
        if (isEscapedByte(path.at(i).unicode()) && (i == 0 || !path.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i)
        arguments.append(decodeFileName(QByteArray(argv[i])));
    return arguments;
}
