#pragma once

// The text of an M3U playlist: read in its encoding, its entries rewritten one by one, and written
// back in the same encoding, byte order mark and line endings. ".m3u8" is UTF-8; ".m3u" is UTF-8
// when it is valid UTF-8, and otherwise Windows-1252, the 8-bit form Windows players write on
// Western systems (five bytes have no character there: a file holding one is no text).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

enum class PlaylistEncoding
{
    Utf8,
    Windows1252,
};

// What an entry becomes: the new entry's text, or empty with problem saying why it is left out.
using RewriteEntry = std::function<QString(const QString& entry, QString& problem)>;

struct RewrittenPlaylist
{
    bool text = false; // the data was valid text in its encoding; otherwise nothing was rewritten
    PlaylistEncoding encoding = PlaylistEncoding::Utf8;
    QByteArray data;
    QStringList warnings; // one per entry left out, with its line number
};

// True for an entry that is a URL ("http://...", "file:///..."): it is kept as it is.
bool isPlaylistUrl(const QString& entry);

// Rewrites data, the content of a playlist (utf8Only for ".m3u8"): every entry (a line that is not
// empty and does not start with "#") through rewrite, except URLs; an entry left out takes along the
// "#EXT..." lines that describe it (#EXTINF and the like, not #EXTM3U). Every other line stays as it
// is. markerLine, a comment of ASCII, goes right after an "#EXTM3U" first line, or first.
RewrittenPlaylist rewritePlaylist(const QByteArray& data, bool utf8Only, const QByteArray& markerLine,
                                  const RewriteEntry& rewrite);
