/*
 * Turns a playlist's bytes into text, rewrites its entries and turns it back into bytes.
 * rewritePlaylist tries UTF-8 first and Windows-1252 where that is allowed, splits the text into
 * lines that remember their own endings, and builds a second list of the lines to keep. The marker
 * line goes in last, and the list is then encoded as the input was. When no encoding fits, it
 * returns early with text false and no data.
 */
#include "library/Playlists/PlaylistText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

QString tr(const char* text)
{
    return QCoreApplication::translate("Playlist", text);
}

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80 to 0x9F a byte equals its code point; within, the table decides, so 0x80 becomes
// U+20AC. A zero byte or one without a character means that this is no text.
std::optional<QString> fromWindows1252(const QByteArray& data)
{
    QString text;
    text.reserve(data.size());
    for (const char byte : data) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == 0)
            return std::nullopt;
        if (code >= 0x80 && code <= 0x9F) {
            if (Windows1252High[code - 0x80] == 0)
                return std::nullopt;
            text += QChar(Windows1252High[code - 0x80]);
        } else {
            text += QChar(char16_t(code));
        }
    }
    return text;
}

// The reverse of fromWindows1252. A character beyond the code page gives nothing rather than a
// substitute, since a changed letter in a file name would name another file.
std::optional<QByteArray> toWindows1252(const QString& text)
{
    QByteArray data;
    data.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            data += static_cast<char>(code);
            continue;
        }
        const auto* found = std::find(Windows1252High.begin(), Windows1252High.end(), code);
        if (code == 0 || found == Windows1252High.end())
            return std::nullopt;
        data += static_cast<char>(0x80 + (found - Windows1252High.begin()));
    }
    return data;
}

std::optional<QString> fromUtf8(const QByteArray& data)
{
    // A zero byte is valid UTF-8 but has no place in a playlist. Stateless makes a sequence cut
    // off at the end an error too.
    if (data.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Lines that describe the entry after them and go with it; "#EXTM3U" and the playlist's own
// attributes belong to the whole file.
bool describesEntry(const QString& line)
{
    return line.startsWith(QLatin1String("#EXT")) && !line.startsWith(QLatin1String("#EXTM3U")) &&
           !line.startsWith(QLatin1String("#EXTENC"));
}

struct Line
{
    QString text;
    QByteArray ending; // "\n", "\r\n" or nothing (the last line)
};

} // namespace

bool isPlaylistUrl(const QString& entry)
{
    // Two letters at least, so that a Windows drive ("C:\...") is no scheme.
    static const QRegularExpression Url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return Url.match(entry).hasMatch();
}

RewrittenPlaylist rewritePlaylist(const QByteArray& data, bool utf8Only, const QByteArray& markerLine,
                                  const RewriteEntry& rewrite)
{
    RewrittenPlaylist result;
    const bool bom = data.startsWith(Utf8Bom);
    const QByteArray body = bom ? data.mid(Utf8Bom.size()) : data;
    std::optional<QString> text = fromUtf8(body);
    // A byte order mark or ".m3u8" settles the encoding, so invalid UTF-8 is then not tried as
    // Windows-1252. Plain ASCII passes as UTF-8, and accented names put into it are written as
    // UTF-8.
    if (!text && !utf8Only && !bom) {
        text = fromWindows1252(body);
        result.encoding = PlaylistEncoding::Windows1252;
    }
    if (!text)
        return result;
    result.text = true;

    QList<Line> lines;
    for (QStringView piece : QStringView(*text).split(u'\n')) {
        Line line{piece.toString(), "\n"};
        if (line.text.endsWith(u'\r')) {
            line.text.chop(1);
            line.ending = "\r\n";
        }
        lines.append(line);
    }
    // Splitting yields at least one piece even for empty data, so first() and last() are valid
    // here.
    lines.last().ending.clear(); // the text after the last line break, maybe empty
    const QByteArray lineBreak = lines.first().ending.isEmpty() ? QByteArray("\n") : lines.first().ending;

    QList<Line> kept;
    qsizetype descriptionsFrom = -1; // where the lines describing the next entry start in kept
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Line line = lines[i];
        const QString entry = line.text.trimmed();
        if (entry.isEmpty() || entry.startsWith(u'#')) {
            // With "#EXTM3U" and "#EXTINF" before an entry, this is 1, and leaving the entry out
            // cuts kept back to "#EXTM3U" alone. Blank lines and comments after the first
            // description go with it.
            if (describesEntry(entry) && descriptionsFrom < 0)
                descriptionsFrom = kept.size();
            kept.append(line);
            continue;
        }
        QString problem;
        const QString rewritten = isPlaylistUrl(entry) ? entry : rewrite(entry, problem);
        // Only new names can fail here, as the rest of the text came from this code page. The
        // check also ensures that the final encoding below finds no line it cannot write.
        if (!rewritten.isEmpty() && result.encoding == PlaylistEncoding::Windows1252 &&
            !toWindows1252(rewritten)) {
            problem =
                tr("the name %1 cannot be written in Windows-1252, the playlist's encoding").arg(rewritten);
        } else if (!rewritten.isEmpty()) {
            line.text = rewritten;
            kept.append(line);
            descriptionsFrom = -1;
            continue;
        }
        // The number is the line's place in the source playlist, counted from 1, not its place in
        // the copy.
        result.warnings.append(tr("line %1 (%2): %3; it is left out").arg(i + 1).arg(entry, problem));
        if (descriptionsFrom >= 0)
            kept.resize(descriptionsFrom);
        descriptionsFrom = -1;
    }

    const qsizetype markerAt =
        !kept.isEmpty() && kept.first().text.startsWith(QLatin1String("#EXTM3U")) ? 1 : 0;
    // A file of just "#EXTM3U" has no line break, and the marker would otherwise run on in the
    // same line.
    if (markerAt == 1 && kept.first().ending.isEmpty())
        kept.first().ending = lineBreak;
    kept.insert(markerAt, Line{QString::fromLatin1(markerLine), lineBreak});

    result.data = bom ? Utf8Bom : QByteArray();
    for (const Line& line : kept)
        result.data +=
            (result.encoding == PlaylistEncoding::Utf8 ? line.text.toUtf8()
                                                       : toWindows1252(line.text).value_or(QByteArray())) +
            line.ending;
    return result;
}
