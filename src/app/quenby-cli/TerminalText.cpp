#include "TerminalText.h"

#include "TerminalSize.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstdlib>

namespace {

bool isBidiControl(char32_t c)
{
    // LRE, RLE, PDF, LRO, RLO, and the isolates LRI, RLI, FSI, PDI.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString escape(char32_t c)
{
    switch (c) {
    case u'\a':
        return QStringLiteral("\\a");
    case u'\b':
        return QStringLiteral("\\b");
    case u'\t':
        return QStringLiteral("\\t");
    case u'\n':
        return QStringLiteral("\\n");
    case u'\v':
        return QStringLiteral("\\v");
    case u'\f':
        return QStringLiteral("\\f");
    case u'\r':
        return QStringLiteral("\\r");
    default:
        break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

int charWidth(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
        category == QChar::Other_Format || c == 0x200B)
        return 0;
    if (QChar::isHighSurrogate(c) || QChar::isLowSurrogate(c))
        return 1;
    // East Asian wide and full-width ranges, and the emoji blocks terminals draw wide.
    const bool wide =
        (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The code points of Text, each with its place and its width.
struct Glyph
{
    qsizetype start;
    qsizetype length;
    int width;
};

QList<Glyph> glyphsOf(QStringView text)
{
    QList<Glyph> glyphs;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        glyphs.append({i, length, charWidth(c)});
        i += length;
    }
    return glyphs;
}

// The longest beginning of Text that takes at most Columns columns.
QString headOf(const QString& text, int columns)
{
    qsizetype end = 0;
    int used = 0;
    for (const Glyph& glyph : glyphsOf(text)) {
        if (used + glyph.width > columns)
            break;
        used += glyph.width;
        end = glyph.start + glyph.length;
    }
    return text.left(end);
}

// The longest end of Text that takes at most Columns columns.
QString tailOf(const QString& text, int columns)
{
    const QList<Glyph> glyphs = glyphsOf(text);
    qsizetype start = text.size();
    int used = 0;
    for (auto glyph = glyphs.crbegin(); glyph != glyphs.crend(); ++glyph) {
        if (used + glyph->width > columns)
            break;
        used += glyph->width;
        start = glyph->start;
    }
    return text.mid(start);
}

} // namespace

QString escapeForTerminal(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const Glyph& glyph : glyphsOf(name)) {
        const QStringView piece = QStringView(name).mid(glyph.start, glyph.length);
        const char32_t c =
            glyph.length == 2 ? QChar::surrogateToUcs4(piece[0], piece[1]) : piece[0].unicode();
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || isBidiControl(c);
        // A byte of a name that is not UTF-8, as NativePath.h holds it.
        if (c >= 0xDC80 && c <= 0xDCFF)
            shown += QStringLiteral("\\x%1").arg(static_cast<uint>(c - 0xDC00), 2, 16, QLatin1Char('0'));
        else if (control)
            shown += escape(c);
        else
            shown += piece;
    }
    return shown;
}

int displayWidth(const QString& text)
{
    int width = 0;
    for (const Glyph& glyph : glyphsOf(text))
        width += glyph.width;
    return width;
}

namespace {

// Fewer columns than this show too little of a name that is cut to tell it from others.
constexpr int FewestColumnsOfACutName = 8;

// Name (escaped) in at most Columns columns, cut in its middle when it does not fit; empty when
// Columns is too few to show a useful part of it.
QString elideMiddle(const QString& name, int columns)
{
    if (displayWidth(name) <= columns)
        return name;
    if (columns < FewestColumnsOfACutName)
        return {};
    const QString ellipsis = QStringLiteral("...");
    const int kept = columns - displayWidth(ellipsis);
    // The end gets the smaller half: it holds the extension, the beginning holds what tells
    // names apart.
    const int tail = kept / 2;
    const QString head = headOf(name, kept - tail);
    return head + ellipsis + tailOf(name, kept - displayWidth(head));
}

} // namespace

QString fitLiveLine(const QString& status, const QStringList& names, int width)
{
    // The last column stays free: some terminals wrap as soon as it is written.
    const int columns = width - 1;
    if (columns <= 0)
        return {};
    if (displayWidth(status) >= columns)
        return headOf(status, columns);

    QStringList escaped;
    for (const QString& name : names)
        escaped.append(escapeForTerminal(name));
    const QString separator = QStringLiteral(", ");
    const int room = columns - displayWidth(status);
    // As many names as can each keep a useful part, the first ones first.
    for (qsizetype count = escaped.size(); count > 0; --count) {
        const QStringList shown = escaped.mid(0, count);
        if (displayWidth(shown.join(separator)) <= room)
            return status + shown.join(separator);
        const int each =
            (room - static_cast<int>(count - 1) * displayWidth(separator)) / static_cast<int>(count);
        QStringList cut;
        for (const QString& name : shown)
            cut.append(elideMiddle(name, each));
        if (!cut.contains(QString()))
            return status + cut.join(separator);
    }
    // Too little room to cut a name in its middle: its beginning.
    return escaped.isEmpty() ? status : status + headOf(escaped.first(), room);
}

int terminalWidth(std::FILE* stream)
{
    if (const int columns = queryTerminalColumns(stream); columns > 0)
        return columns;
    bool ok = false;
    const int columns = qEnvironmentVariable("COLUMNS").toInt(&ok);
    return ok && columns > 0 ? columns : 80;
}
