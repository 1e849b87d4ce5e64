#include "TerminalText.h"

#include "TerminalSize.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstdlib>

namespace {

bool IsBidiControl(char32_t C)
{
    // LRE, RLE, PDF, LRO, RLO, and the isolates LRI, RLI, FSI, PDI.
    return (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

QString Escape(char32_t C)
{
    switch (C) {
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
    if (C < 0x100)
        return QStringLiteral("\\x%1").arg(static_cast<uint>(C), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(static_cast<uint>(C), 4, 16, QLatin1Char('0'));
}

int CharWidth(char32_t C)
{
    const QChar::Category category = QChar::category(C);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
        category == QChar::Other_Format || C == 0x200B)
        return 0;
    if (QChar::isHighSurrogate(C) || QChar::isLowSurrogate(C))
        return 1;
    // East Asian wide and full-width ranges, and the emoji blocks terminals draw wide.
    const bool wide =
        (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0x303E) || (C >= 0x3041 && C <= 0x33FF) ||
        (C >= 0x3400 && C <= 0x4DBF) || (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xA000 && C <= 0xA4CF) ||
        (C >= 0xAC00 && C <= 0xD7A3) || (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) ||
        (C >= 0xFF00 && C <= 0xFF60) || (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1F64F) ||
        (C >= 0x1F900 && C <= 0x1F9FF) || (C >= 0x20000 && C <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The code points of Text, each with its place and its width.
struct Glyph
{
    qsizetype start;
    qsizetype length;
    int width;
};

QList<Glyph> Glyphs(QStringView Text)
{
    QList<Glyph> glyphs;
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype length =
            i + 1 < Text.size() && Text[i].isHighSurrogate() && Text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(Text[i], Text[i + 1]) : Text[i].unicode();
        glyphs.append({i, length, CharWidth(c)});
        i += length;
    }
    return glyphs;
}

// The longest beginning of Text that takes at most Columns columns.
QString Head(const QString& Text, int Columns)
{
    qsizetype end = 0;
    int used = 0;
    for (const Glyph& glyph : Glyphs(Text)) {
        if (used + glyph.width > Columns)
            break;
        used += glyph.width;
        end = glyph.start + glyph.length;
    }
    return Text.left(end);
}

// The longest end of Text that takes at most Columns columns.
QString Tail(const QString& Text, int Columns)
{
    const QList<Glyph> glyphs = Glyphs(Text);
    qsizetype start = Text.size();
    int used = 0;
    for (auto glyph = glyphs.crbegin(); glyph != glyphs.crend(); ++glyph) {
        if (used + glyph->width > Columns)
            break;
        used += glyph->width;
        start = glyph->start;
    }
    return Text.mid(start);
}

} // namespace

QString EscapeForTerminal(const QString& Name)
{
    QString shown;
    shown.reserve(Name.size());
    for (const Glyph& glyph : Glyphs(Name)) {
        const QStringView piece = QStringView(Name).mid(glyph.start, glyph.length);
        const char32_t c =
            glyph.length == 2 ? QChar::surrogateToUcs4(piece[0], piece[1]) : piece[0].unicode();
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || IsBidiControl(c);
        // A byte of a name that is not UTF-8, as NativePath.h holds it.
        if (c >= 0xDC80 && c <= 0xDCFF)
            shown += QStringLiteral("\\x%1").arg(static_cast<uint>(c - 0xDC00), 2, 16, QLatin1Char('0'));
        else if (control)
            shown += Escape(c);
        else
            shown += piece;
    }
    return shown;
}

int DisplayWidth(const QString& Text)
{
    int width = 0;
    for (const Glyph& glyph : Glyphs(Text))
        width += glyph.width;
    return width;
}

namespace {

// Fewer columns than this show too little of a name that is cut to tell it from others.
constexpr int FewestColumnsOfACutName = 8;

// Name (escaped) in at most Columns columns, cut in its middle when it does not fit; empty when
// Columns is too few to show a useful part of it.
QString elideMiddle(const QString& Name, int Columns)
{
    if (DisplayWidth(Name) <= Columns)
        return Name;
    if (Columns < FewestColumnsOfACutName)
        return {};
    const QString ellipsis = QStringLiteral("...");
    const int kept = Columns - DisplayWidth(ellipsis);
    // The end gets the smaller half: it holds the extension, the beginning holds what tells
    // names apart.
    const int tail = kept / 2;
    const QString head = Head(Name, kept - tail);
    return head + ellipsis + Tail(Name, kept - DisplayWidth(head));
}

} // namespace

QString fitLiveLine(const QString& Status, const QStringList& Names, int Width)
{
    // The last column stays free: some terminals wrap as soon as it is written.
    const int columns = Width - 1;
    if (columns <= 0)
        return {};
    if (DisplayWidth(Status) >= columns)
        return Head(Status, columns);

    QStringList names;
    for (const QString& name : Names)
        names.append(EscapeForTerminal(name));
    const QString separator = QStringLiteral(", ");
    const int room = columns - DisplayWidth(Status);
    // As many names as can each keep a useful part, the first ones first.
    for (qsizetype count = names.size(); count > 0; --count) {
        const QStringList shown = names.mid(0, count);
        if (DisplayWidth(shown.join(separator)) <= room)
            return Status + shown.join(separator);
        const int each =
            (room - static_cast<int>(count - 1) * DisplayWidth(separator)) / static_cast<int>(count);
        QStringList cut;
        for (const QString& name : shown)
            cut.append(elideMiddle(name, each));
        if (!cut.contains(QString()))
            return Status + cut.join(separator);
    }
    // Too little room to cut a name in its middle: its beginning.
    return names.isEmpty() ? Status : Status + Head(names.first(), room);
}

int TerminalWidth(std::FILE* Stream)
{
    if (const int columns = QueryTerminalColumns(Stream); columns > 0)
        return columns;
    bool ok = false;
    const int columns = qEnvironmentVariable("COLUMNS").toInt(&ok);
    return ok && columns > 0 ? columns : 80;
}
