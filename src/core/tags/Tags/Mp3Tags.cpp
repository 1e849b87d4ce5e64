#include "tags/Tags/Mp3Tags.h"

#include "tags/Covers/CoverCache.h"
#include "tags/Covers/FolderCover.h"
#include "tags/Tags/Latin1Text.h"
#include "tags/Tags/SourceTags.h"
#include "tags/Tags/TagStream.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Larger pictures are left out: they would make the tag, which players read whole before the first
// note, slow to load, and some players refuse a tag that large.
constexpr qsizetype LargestPicture = 16 * 1024 * 1024;

QString translate(const char* text)
{
    return QCoreApplication::translate("Mp3Tags", text);
}

TagLib::String toTagLib(const QString& text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString fromTagLib(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// The FLAC file's comments as a property map: keys upper-cased (Vorbis keys ignore case), values
// in file order. QUENBY_* keys are Quenby's own records of what an MP3 was made from: one copied
// from a source would make an MP3 pass for one Quenby made.
TagLib::PropertyMap propertiesOf(const SourceTags& source)
{
    TagLib::PropertyMap map;
    for (const auto& [key, value] : source.comments) {
        if (key.startsWith(QLatin1String("QUENBY_"), Qt::CaseInsensitive))
            continue;
        const TagLib::String name = toTagLib(key.toUpper());
        map[name].append(toTagLib(value));
    }
    return map;
}

// Moves the first of aliases that the map has to key, when key itself is missing. Others stay
// under their own names, so no value is lost.
void adoptAlias(TagLib::PropertyMap& map, const char* key, std::initializer_list<const char*> aliases)
{
    for (const char* alias : aliases) {
        if (map.contains(key))
            return;
        if (map.contains(alias)) {
            map.insert(key, map[alias]);
            map.erase(alias);
        }
    }
}

// ID3 states a position and its count in one frame ("3/12"); Vorbis comments in two keys.
void joinCount(TagLib::PropertyMap& map, const char* numberKey, const char* countKey)
{
    if (!map.contains(countKey))
        return;
    const TagLib::StringList counts = map[countKey];
    map.erase(countKey);
    if (!map.contains(numberKey) || map[numberKey].size() != 1 || counts.size() != 1)
        return;
    TagLib::String& number = map[numberKey].front();
    if (!number.isEmpty() && number.find("/") == -1)
        number += "/" + counts.front();
}

// COMM and USLT hold one text each, and players show the first such frame only: several values
// share one frame, a line (or a blank line) between them, instead of the TXXX frame TagLib makes.
void joinLines(TagLib::PropertyMap& map, const char* key, const char* separator)
{
    if (map.contains(key) && map[key].size() > 1)
        map.replace(key, TagLib::StringList(map[key].toString(separator)));
}

// Vorbis conventions that TagLib's common keys spell otherwise, settled before the mapping.
TagLib::PropertyMap settled(TagLib::PropertyMap map)
{
    adoptAlias(map, "ALBUMARTIST", {"ALBUM ARTIST"});
    adoptAlias(map, "DATE", {"YEAR"});
    adoptAlias(map, "COMMENT", {"DESCRIPTION"});
    adoptAlias(map, "LABEL", {"ORGANIZATION", "PUBLISHER"});
    adoptAlias(map, "TRACKTOTAL", {"TOTALTRACKS"});
    adoptAlias(map, "DISCTOTAL", {"TOTALDISCS"});
    joinCount(map, "TRACKNUMBER", "TRACKTOTAL");
    joinCount(map, "DISCNUMBER", "DISCTOTAL");
    map.erase("LENGTH");
    joinLines(map, "COMMENT", "\n");
    joinLines(map, "LYRICS", "\n\n");
    return map;
}

// An ID3v2.4 timestamp: yyyy, yyyy-MM, yyyy-MM-dd, then THH, THH:mm, THH:mm:ss; each part in range.
bool isTimestamp(const QString& text)
{
    static const QRegularExpression Form(
        QStringLiteral(R"(^(\d{4})(?:-(\d{2})(?:-(\d{2})(?:T(\d{2})(?::(\d{2})(?::(\d{2}))?)?)?)?)?$)"));
    const QRegularExpressionMatch match = Form.match(text);
    if (!match.hasMatch())
        return false;
    const auto part = [&](int n, int otherwise) {
        return match.hasCaptured(n) ? match.captured(n).toInt() : otherwise;
    };
    return QDate(part(1, 2000), part(2, 1), part(3, 1)).isValid() && part(4, 0) < 24 && part(5, 0) < 60 &&
           part(6, 0) < 60;
}

// The genre number of "(17)" or "17"; -1 when text is no number.
int genreNumber(const QString& text)
{
    static const QRegularExpression Form(QStringLiteral(R"(^\((\d{1,9})\)$|^(\d{1,9})$)"));
    const QRegularExpressionMatch match = Form.match(text);
    if (!match.hasMatch())
        return -1;
    return (match.hasCaptured(1) ? match.captured(1) : match.captured(2)).toInt();
}

// Takes the values out of map that their frames cannot hold, for TXXX frames named as their keys,
// and words a warning for each. Left in place, TagLib writes an empty date frame for a date that
// is no timestamp, and readers turn an unknown genre number into "Unknown".
TagLib::PropertyMap keptAsText(TagLib::PropertyMap& map, bool id3v23, QStringList& warnings)
{
    TagLib::PropertyMap text;
    // RELEASEDATE is a TXXX frame in 2.3 anyway.
    const std::initializer_list<const char*> dates = {"DATE", "ORIGINALDATE", "RELEASEDATE"};
    for (const char* key : dates) {
        if (!map.contains(key) || (id3v23 && TagLib::String(key) == "RELEASEDATE"))
            continue;
        TagLib::StringList kept;
        for (const TagLib::String& value : map[key]) {
            const QString date = fromTagLib(value);
            if (isTimestamp(date)) {
                kept.append(value);
                continue;
            }
            text[key].append(value);
            warnings.append(translate("The %1 \"%2\" is no date that ID3 can hold: it was kept as text "
                                      "in a TXXX frame named %1.")
                                .arg(QString::fromLatin1(key), date));
        }
        if (kept.isEmpty())
            map.erase(key);
        else
            map.replace(key, kept);
    }
    if (id3v23) {
        // TYER, TDAT and TIME hold a year, a day with its month, and hours with minutes: a month
        // without its day, an hour without minutes and seconds would be lost. TORY, the original
        // date, holds the year alone. What they cannot hold whole is kept whole in TXXX besides.
        if (map.contains("DATE")) {
            for (const TagLib::String& value : map["DATE"]) {
                if (value.size() != 4 && value.size() != 10 && value.size() != 16)
                    text["DATE"].append(value);
            }
        }
        if (map.contains("ORIGINALDATE") && map["ORIGINALDATE"].front().size() > 4)
            text["ORIGINALDATE"].append(map["ORIGINALDATE"]);
    }

    if (map.contains("GENRE")) {
        TagLib::StringList kept;
        for (const TagLib::String& value : map["GENRE"]) {
            const QString genre = fromTagLib(value);
            const int number = genreNumber(genre);
            if (number < 0) {
                kept.append(value);
            } else if (const TagLib::String name = TagLib::ID3v1::genre(number); !name.isEmpty()) {
                kept.append(name);
            } else {
                text["GENRE"].append(value);
                warnings.append(translate("The genre \"%1\" is no genre number that ID3 knows: it was "
                                          "kept as text in a TXXX frame named GENRE.")
                                    .arg(genre));
            }
        }
        if (kept.isEmpty())
            map.erase("GENRE");
        else
            map.replace("GENRE", kept);
    }
    return text;
}

// The keys of the ID3v2.4 frames that 2.3 does not have (TMOO, TPRO, TSST, TDRL, TDTG, TDEN);
// TagLib drops those frames when it writes 2.3.
bool onlyInVersion4(const TagLib::String& key)
{
    for (const char* name :
         {"MOOD", "PRODUCEDNOTICE", "DISCSUBTITLE", "RELEASEDATE", "TAGGINGDATE", "ENCODINGTIME"}) {
        if (key == name)
            return true;
    }
    return false;
}

void addUserText(TagLib::ID3v2::Tag& tag, const TagLib::String& description, const TagLib::StringList& values)
{
    // One frame per description: a second one would replace the first in every reader.
    if (TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description) != nullptr)
        return;
    tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(description, values, TagLib::String::UTF8));
}

// TagLib names these TXXX frames in capitals; readers that match descriptions exactly (mutagen,
// beets, many players) look for the spelling MusicBrainz Picard writes.
void useCommonUserTextSpelling(TagLib::ID3v2::Tag& tag)
{
    static const char* const Spellings[] = {"MusicBrainz Album Id",
                                            "MusicBrainz Artist Id",
                                            "MusicBrainz Album Artist Id",
                                            "MusicBrainz Release Group Id",
                                            "MusicBrainz Release Track Id",
                                            "MusicBrainz Work Id",
                                            "MusicBrainz Album Status",
                                            "MusicBrainz Album Type",
                                            "MusicBrainz Album Release Country",
                                            "MusicBrainz Disc Id",
                                            "Acoustid Id",
                                            "Acoustid Fingerprint",
                                            "MusicIP PUID"};
    for (TagLib::ID3v2::Frame* frame : tag.frameList("TXXX")) {
        auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (user == nullptr)
            continue;
        for (const char* spelling : Spellings) {
            if (user->description() == TagLib::String(spelling).upper())
                user->setDescription(TagLib::String(spelling));
        }
    }
}

// ID3v2.3 has one value per frame; lists of names are joined with "/".
void joinValuesForVersion3(TagLib::ID3v2::Tag& tag)
{
    for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
        if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            // Its fields begin with the description.
            TagLib::StringList values = user->fieldList();
            if (!values.isEmpty() && values.front() == user->description())
                values.erase(values.begin());
            if (values.size() > 1)
                user->setText(values.toString("/"));
        } else if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            if (text->fieldList().size() > 1)
                text->setText(text->fieldList().toString("/"));
        }
    }
}

// The MIME type of an image by its first bytes; empty when they are no image's.
QByteArray imageType(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "image/png";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "image/gif";
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return "image/webp";
    if (data.startsWith("BM"))
        return "image/bmp";
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4)))
        return "image/tiff";
    return {};
}

// The front cover first, for players that show the first picture; the others in file order.
void addPictures(TagLib::ID3v2::Tag& tag, QList<SourcePicture> pictures, const Mp3TagOptions& options,
                 QStringList& warnings)
{
    std::stable_partition(pictures.begin(), pictures.end(),
                          [](const SourcePicture& p) { return p.type == 3; });
    QSet<QString> descriptions;
    QHash<QString, int> lastNumbers;
    bool iconTaken[3] = {};
    for (SourcePicture& picture : pictures) {
        const QString which = QString::number(picture.type);
        if (picture.mimeType == "-->") {
            warnings.append(
                translate("The picture of type %1 was left out: it is a link, not a picture.").arg(which));
            continue;
        }
        if (picture.data.size() > LargestPicture) {
            warnings.append(
                translate("The picture of type %1 was left out: it is larger than 16 MiB.").arg(which));
            continue;
        }
        QByteArray found = imageType(picture.data);
        if (found.isEmpty()) {
            warnings.append(translate("The picture of type %1 was left out: it is not an image.").arg(which));
            continue;
        }
        if (picture.type == 3 && options.coverSize > 0) {
            QString problem;
            const QByteArray fitted = options.covers
                                          ? options.covers->fit(picture.data, options.coverSize, problem)
                                          : fitCover(picture.data, options.coverSize, problem);
            if (!problem.isEmpty())
                warnings.append(translate("The front cover was kept as it is: %1.").arg(problem));
            if (fitted != picture.data) {
                picture.data = fitted;
                picture.mimeType = found = "image/jpeg";
            }
        }
        // ID3v2 allows one picture of each icon type (1 and 2).
        if (picture.type == 1 || picture.type == 2) {
            if (iconTaken[picture.type])
                continue;
            iconTaken[picture.type] = true;
        }
        // ...and one picture per description: readers file them under it.
        // Each description keeps the number it reached: every lower one stays taken, so thousands of
        // pictures sharing one description cost a look-up each rather than a scan of all the others.
        QString description = picture.description;
        int& number = lastNumbers[picture.description]; // 0: no number tried yet
        while (descriptions.contains(description)) {
            number = std::max(number + 1, 2);
            description = QStringLiteral("%1 (%2)").arg(picture.description, QString::number(number));
        }
        descriptions.insert(description);

        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setType(
            static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type <= 20 ? picture.type : 0));
        frame->setMimeType(
            TagLib::String((picture.mimeType.startsWith("image/") ? picture.mimeType : found).toStdString(),
                           TagLib::String::Latin1));
        frame->setDescription(toTagLib(description));
        frame->setPicture(
            TagLib::ByteVector(picture.data.constData(), static_cast<unsigned int>(picture.data.size())));
        tag.addFrame(frame);
    }
}

// Latin-1 for a field of ID3v1 that holds size bytes.
TagLib::String version1Text(const TagLib::String& text, qsizetype size)
{
    const QByteArray latin1 = nearestLatin1(fromTagLib(text), size);
    return TagLib::String(std::string(latin1.constData(), static_cast<std::size_t>(latin1.size())),
                          TagLib::String::Latin1);
}

// Several values in one field are joined with "/"; the genre is the first one, as ID3v1 has a
// number for one genre only. TagLib writes ID3v1.1, whose comment gives its last two bytes to the
// track number.
void fillVersion1(TagLib::ID3v1::Tag& v1, const TagLib::ID3v2::Tag& v2)
{
    const TagLib::PropertyMap properties = v2.properties();
    const auto text = [&](const char* key, qsizetype size) {
        return version1Text(properties[key].toString("/"), size);
    };
    v1.setTitle(text("TITLE", 30));
    v1.setArtist(text("ARTIST", 30));
    v1.setAlbum(text("ALBUM", 30));
    v1.setComment(text("COMMENT", 28));
    const TagLib::StringList genres = properties["GENRE"];
    // ID3v1 holds a genre as its number: one it has no number for is left out.
    v1.setGenre(genres.isEmpty() ? TagLib::String() : genres.front());
    v1.setYear(v2.year());
    v1.setTrack(v2.track());
}

} // namespace

Result<> writeMp3Tags(int fd, const Path& flacPath, const Mp3TagOptions& options, QStringList& warnings)
{
    SourceTags source;
    if (options.sourceTags || options.pictures) {
        source = readSourceTags(flacPath, options.pictures, warnings);
        if (!source.readable)
            warnings.append(translate("The tags of the FLAC file could not be read."));
    }
    if (options.pictures && std::none_of(source.pictures.cbegin(), source.pictures.cend(),
                                         [](const SourcePicture& picture) { return picture.type == 3; })) {
        FolderCover cover = readFolderCover(flacPath.text());
        if (!cover.path.isEmpty())
            source.pictures.append({3, {}, {}, std::move(cover.data)});
    }

    const Result<std::unique_ptr<TagStream>> opened = openTagStream(fd);
    if (!opened)
        return opened.failure();
    TagStream& stream = **opened;
    TagLib::MPEG::File mp3(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!mp3.isValid())
        return Failure{translate("the MP3 file cannot be read for its tags")};

    TagLib::ID3v2::Tag& tag = *mp3.ID3v2Tag(true);
    for (TagLib::ID3v2::Frame* frame : TagLib::ID3v2::FrameList(tag.frameList()))
        tag.removeFrame(frame);

    if (options.sourceTags) {
        TagLib::PropertyMap properties = settled(propertiesOf(source));
        const TagLib::PropertyMap asText = keptAsText(properties, options.id3v23, warnings);
        TagLib::PropertyMap version4Only;
        if (options.id3v23) {
            for (const auto& [key, values] : properties) {
                if (onlyInVersion4(key))
                    version4Only.insert(key, values);
            }
            for (const auto& [key, values] : version4Only)
                properties.erase(key);
        }
        // TagLib makes this map of its own on first use, without a lock: made once here, before
        // two conversions can tag at once, so that neither makes (and leaks) a second.
        static std::once_flag involvedPeople;
        std::call_once(involvedPeople, [] { TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap(); });
        // setProperties removes every frame the map does not name: frames of our own come after.
        const TagLib::PropertyMap refused = tag.setProperties(properties);
        for (const auto& [key, values] : version4Only)
            addUserText(tag, key, values);
        for (const auto& [key, values] : asText)
            addUserText(tag, key, values);
        for (const auto& [key, values] : refused)
            warnings.append(
                translate("The tag %1 was left out: ID3v2 has no place for it.").arg(fromTagLib(key)));
        useCommonUserTextSpelling(tag);
        // Lyrics without a description, as players look for them.
        for (TagLib::ID3v2::Frame* frame : tag.frameList("USLT")) {
            auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame);
            if (lyrics != nullptr && lyrics->description() == "LYRICS")
                lyrics->setDescription(TagLib::String());
        }
    }
    if (options.pictures)
        addPictures(tag, source.pictures, options, warnings);
    for (const auto& [description, value] : options.userText) {
        if (TagLib::ID3v2::UserTextIdentificationFrame* old =
                TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, toTagLib(description)))
            tag.removeFrame(old);
        addUserText(tag, toTagLib(description), TagLib::StringList(toTagLib(value)));
    }
    int kinds = TagLib::MPEG::File::ID3v2;
    if (options.id3v1) {
        fillVersion1(*mp3.ID3v1Tag(true), tag);
        kinds |= TagLib::MPEG::File::ID3v1;
    }
    if (options.id3v23)
        joinValuesForVersion3(tag);
    const bool saved =
        mp3.save(kinds, TagLib::File::StripOthers, options.id3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                 TagLib::File::DoNotDuplicate);
    if (!stream.failure().isEmpty())
        return Failure{translate("the tags cannot be written: %1").arg(stream.failure())};
    if (!saved)
        return Failure{translate("the tags cannot be written")};
    return {};
}
