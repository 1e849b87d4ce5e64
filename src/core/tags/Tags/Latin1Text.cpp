#include "tags/Tags/Latin1Text.h"

#include <QChar>
#include <QList>

#include <optional>

namespace {

// Characters that no Unicode decomposition brings into Latin-1, spelled as readers of the text
// would spell them by hand.
struct Spelling
{
    char32_t character;
    const char* latin1;
};

constexpr Spelling Spellings[] = {
    // Dashes and the minus sign.
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2015, "-"},
    {0x2212, "-"},
    // Quotation marks, primes and apostrophes.
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, "'"},
    {0x201B, "'"},
    {0x2032, "'"},
    {0x02BB, "'"},
    {0x02BC, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x201F, "\""},
    {0x2033, "\""},
    {0x2039, "<"},
    {0x203A, ">"},
    // Other punctuation of Windows' Western code page, which Latin-1 lacks.
    {0x02C6, "^"},
    {0x02DC, "~"},
    {0x2022, "\xB7"},
    {0x20AC, "EUR"},
    // Letters that are not a base letter with a mark.
    {0x0110, "D"},
    {0x0111, "d"},
    {0x0126, "H"},
    {0x0127, "h"},
    {0x0131, "i"},
    {0x0141, "L"},
    {0x0142, "l"},
    {0x0152, "OE"},
    {0x0153, "oe"},
    {0x0166, "T"},
    {0x0167, "t"},
    {0x0180, "b"},
    {0x0192, "f"},
    {0x01E4, "G"},
    {0x01E5, "g"},
    {0x1E9E, "SS"},
};

// The spelling of c that needs no decomposition; nothing when c needs one (or has none).
std::optional<QByteArray> directSpelling(char32_t c)
{
    if (c <= 0xFF)
        return QByteArray(1, static_cast<char>(c));
    for (const Spelling& spelling : Spellings) {
        if (spelling.character == c)
            return QByteArray(spelling.latin1);
    }
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return QByteArray();
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return QByteArray(" ");
    default:
        return std::nullopt;
    }
}

// The compatibility decomposition splits a letter from its marks ("ő": "o" and a double acute),
// a ligature into its letters ("ﬁ") and "…" into three full stops; it is taken only when every
// part has a spelling, so that a Korean syllable, say, is one "?" rather than one per part. A mark
// that makes a Latin-1 letter with the one before it stays with it: "ế" is "ê", not "e".
QByteArray spelling(char32_t c)
{
    if (const std::optional<QByteArray> direct = directSpelling(c))
        return *direct;
    const QList<uint> parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD).toUcs4();
    if (parts.size() == 1 && parts.front() == c)
        return QByteArrayLiteral("?");
    QByteArray spelled;
    char32_t letter = 0; // the Latin-1 character spelled last, which a mark may still join
    for (const uint part : parts) {
        const std::optional<QByteArray> direct = directSpelling(part);
        if (!direct)
            return QByteArrayLiteral("?");
        if (direct->isEmpty() && letter != 0) {
            const char32_t pair[] = {letter, part};
            const QString joined = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C);
            if (joined.size() == 1 && joined.front().unicode() <= 0xFF) {
                letter = joined.front().unicode();
                spelled.back() = static_cast<char>(letter);
            }
            continue;
        }
        spelled += *direct;
        letter = part <= 0xFF ? part : 0;
    }
    return spelled;
}

} // namespace

QByteArray nearestLatin1(const QString& text, qsizetype size)
{
    QByteArray latin1;
    // Composed first: a letter stored with a separate mark ("e" and U+0301, as macOS names
    // files) is then the Latin-1 letter "é" rather than a bare "e".
    for (const uint c : text.trimmed().normalized(QString::NormalizationForm_C).toUcs4()) {
        const QByteArray spelled = spelling(c);
        if (latin1.size() + spelled.size() > size)
            break;
        latin1 += spelled;
    }
    while (!latin1.isEmpty() && QChar::isSpace(static_cast<uchar>(latin1.back())))
        latin1.chop(1);
    return latin1;
}
