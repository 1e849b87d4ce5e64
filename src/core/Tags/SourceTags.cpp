#include "SourceTags.h"

#include <QMap>

#include <cstring>
#include <initializer_list>

namespace {

// The values of each key, upper-cased, in file order and without repeats.
using CommentMap = QMap<QByteArray, QStringList>;

CommentMap collect(const QList<QByteArray>& comments)
{
    CommentMap map;
    for (const QByteArray& comment : comments) {
        const qsizetype equals = comment.indexOf('=');
        if (equals <= 0)
            continue;
        const QString value = QString::fromUtf8(comment.mid(equals + 1));
        if (value.isEmpty())
            continue;
        QStringList& values = map[comment.left(equals).toUpper()];
        if (!values.contains(value))
            values.append(value);
    }
    return map;
}

// The values of the first of keys that the file has.
QStringList firstOf(const CommentMap& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.constFind(QByteArray(key));
        if (it != map.constEnd())
            return *it;
    }
    return {};
}

QString text(const CommentMap& map, std::initializer_list<const char*> keys)
{
    return firstOf(map, keys).join(MultipleValueSeparator);
}

// The number at the start of text (" 7/12" -> 7), of at most maxDigits digits ("2015-03-01" and
// "20150301" -> 2015 with 4); 0 when there is none.
std::int32_t leadingNumber(const QString& text, qsizetype maxDigits = 9)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && digits < maxDigits && trimmed[digits] >= u'0' &&
           trimmed[digits] <= u'9')
        ++digits;
    return digits == 0 ? 0 : trimmed.left(digits).toInt();
}

// The number after a slash ("3/12" -> 12); 0 when there is none.
std::int32_t numberAfterSlash(const QString& text)
{
    const qsizetype slash = text.indexOf(u'/');
    return slash < 0 ? 0 : leadingNumber(text.mid(slash + 1));
}

// A position and its count: the count from the first of countKeys, else from "n/count".
void position(const CommentMap& map, const char* key, std::initializer_list<const char*> countKeys,
              std::int32_t& number, std::int32_t& count)
{
    const QStringList values = firstOf(map, {key});
    const QString value = values.isEmpty() ? QString() : values.first();
    number = leadingNumber(value);
    const QStringList counts = firstOf(map, countKeys);
    count = counts.isEmpty() ? numberAfterSlash(value) : leadingNumber(counts.first());
}

} // namespace

TAudioTags mapVorbisComments(const QList<QByteArray>& comments)
{
    const CommentMap map = collect(comments);
    TAudioTags tags;
    tags.Title = text(map, {"TITLE"});
    tags.Artist = text(map, {"ARTIST"});
    tags.Album = text(map, {"ALBUM"});
    const QStringList dates = firstOf(map, {"DATE", "YEAR"});
    tags.Year = dates.isEmpty() ? 0 : leadingNumber(dates.first(), 4);
    tags.Comment = text(map, {"COMMENT", "DESCRIPTION"});
    position(map, "TRACKNUMBER", {"TRACKTOTAL", "TOTALTRACKS"}, tags.Track, tags.TrackCount);
    if (tags.Track == 0)
        tags.TrackCount = 0;
    tags.Genre = text(map, {"GENRE"});
    tags.Copyright = text(map, {"COPYRIGHT"});
    tags.Composer = text(map, {"COMPOSER"});
    tags.Publisher = text(map, {"ORGANIZATION", "PUBLISHER", "LABEL"});
    tags.AlbumArtist = text(map, {"ALBUMARTIST", "ALBUM ARTIST"});
    std::int32_t disc = 0;
    std::int32_t discCount = 0;
    position(map, "DISCNUMBER", {"DISCTOTAL", "TOTALDISCS"}, disc, discCount);
    if (disc != 0)
        tags.Disc = discCount != 0 ? QStringLiteral("%1/%2").arg(disc).arg(discCount) : QString::number(disc);
    return tags;
}

SourceTags readSourceTags(HSTREAM stream)
{
    SourceTags source;
    QList<QByteArray> comments;
    for (const char* comment = BASS_ChannelGetTags(stream, BASS_TAG_OGG);
         comment != nullptr && *comment != '\0'; comment += std::strlen(comment) + 1)
        comments.append(QByteArray(comment));
    source.Tags = mapVorbisComments(comments);

    // A picture whose MIME type is "-->" holds a link, not an image.
    const TAG_FLAC_PICTURE* cover = nullptr;
    for (DWORD index = 0; index < 0x1000; ++index) {
        const auto* picture = reinterpret_cast<const TAG_FLAC_PICTURE*>(
            BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE + index));
        if (picture == nullptr)
            break;
        if (picture->length == 0 || picture->data == nullptr ||
            (picture->mime != nullptr && std::strcmp(picture->mime, "-->") == 0))
            continue;
        if (cover == nullptr || (picture->apic == 3 && cover->apic != 3))
            cover = picture;
        if (cover->apic == 3)
            break;
    }
    if (cover != nullptr) {
        source.CoverMimeType = QByteArray(cover->mime != nullptr ? cover->mime : "");
        source.CoverData = QByteArray(static_cast<const char*>(cover->data), cover->length);
    }
    return source;
}

QString albumArtFileSuffix(const QByteArray& data)
{
    // The encoder's own test (LAME 3.100, id3tag_set_albumart), size limits included.
    if (data.size() > 2 && data.startsWith("\xFF\xD8"))
        return QStringLiteral(".jpg");
    if (data.size() > 4 && data.startsWith("\x89PNG"))
        return QStringLiteral(".png");
    if (data.size() > 4 && data.startsWith("GIF8"))
        return QStringLiteral(".gif");
    return {};
}
