#include "MirrorMarks.h"

#include "NativePath.h"

#include <FLAC/metadata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <QCryptographicHash>
#include <QtEndian>

#include <sys/stat.h>

#include <memory>

namespace {

using FileStatus = struct stat;

// Written for an MD5 of zero: an empty frame would not be kept.
const QString NoMd5 = QStringLiteral("none");

// A source path is text in the mark; one with bytes that are not UTF-8 is kept as those bytes,
// percent-encoded after this prefix, so that it reads back exactly.
const QString BytesPrefix = QStringLiteral("bytes:");

QString sourceMarkText(const QString& relative)
{
    if (!hasEscapedBytes(relative))
        return relative;
    return BytesPrefix + QString::fromLatin1(encodeFileName(relative).toPercentEncoding("/"));
}

QString sourceFromMark(const QString& text)
{
    if (!text.startsWith(BytesPrefix))
        return text;
    return decodeFileName(QByteArray::fromPercentEncoding(text.mid(BytesPrefix.size()).toLatin1()));
}

struct IteratorDeleter
{
    void operator()(FLAC__Metadata_SimpleIterator* iterator) const
    {
        FLAC__metadata_simple_iterator_delete(iterator);
    }
};
struct BlockDeleter
{
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};

void addSized(QCryptographicHash& hash, const void* data, quint32 length)
{
    const quint32 size = qToLittleEndian(length);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(QByteArrayView(static_cast<const char*>(data), length));
}

QString iteratorProblem(FLAC__Metadata_SimpleIteratorStatus status)
{
    switch (status) {
    case FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE:
        return QStringLiteral("The file cannot be opened.");
    case FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_FLAC_FILE:
        return QStringLiteral("The file is not FLAC audio.");
    default:
        return QStringLiteral("The file is damaged.");
    }
}

} // namespace

bool SourceFacts::sameAudio(const Mp3Mark& mark) const
{
    if (!audioMd5.isEmpty())
        return mark.audioMd5 == audioMd5;
    return mark.audioMd5.isEmpty() && mark.audioSize == QString::number(audioSize) &&
           mark.modified == QString::number(modified);
}

SourceFacts readSourceFacts(const QString& flacPath)
{
    SourceFacts facts;
    const QByteArray name = encodeFileName(flacPath);
    FileStatus status{};
    if (::stat(name.constData(), &status) != 0) {
        facts.problem = QStringLiteral("The file cannot be read.");
        return facts;
    }
    facts.modified = static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;

    const std::unique_ptr<FLAC__Metadata_SimpleIterator, IteratorDeleter> iterator(
        FLAC__metadata_simple_iterator_new());
    if (!iterator || !FLAC__metadata_simple_iterator_init(iterator.get(), name.constData(), true, false)) {
        facts.problem = iteratorProblem(FLAC__metadata_simple_iterator_status(iterator.get()));
        return facts;
    }
    QCryptographicHash digest(QCryptographicHash::Sha1);
    bool streamInfo = false;
    qint64 audioStart = 0;
    do {
        const FLAC__MetadataType type = FLAC__metadata_simple_iterator_get_block_type(iterator.get());
        audioStart = FLAC__metadata_simple_iterator_get_block_offset(iterator.get()) + 4 +
                     FLAC__metadata_simple_iterator_get_block_length(iterator.get());
        if (type != FLAC__METADATA_TYPE_STREAMINFO && type != FLAC__METADATA_TYPE_VORBIS_COMMENT &&
            type != FLAC__METADATA_TYPE_PICTURE)
            continue;
        const std::unique_ptr<FLAC__StreamMetadata, BlockDeleter> block(
            FLAC__metadata_simple_iterator_get_block(iterator.get()));
        if (!block) {
            facts.problem = iteratorProblem(FLAC__metadata_simple_iterator_status(iterator.get()));
            return facts;
        }
        if (type == FLAC__METADATA_TYPE_STREAMINFO) {
            streamInfo = true;
            const QByteArray md5(reinterpret_cast<const char*>(block->data.stream_info.md5sum), 16);
            if (md5 != QByteArray(16, '\0'))
                facts.audioMd5 = QString::fromLatin1(md5.toHex());
        } else if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
                digest.addData(QByteArrayView("C", 1));
                addSized(digest, comments.comments[i].entry, comments.comments[i].length);
            }
        } else {
            const FLAC__StreamMetadata_Picture& picture = block->data.picture;
            digest.addData(QByteArrayView("P", 1));
            addSized(digest, &picture.type, sizeof picture.type);
            addSized(digest, picture.mime_type, static_cast<quint32>(qstrlen(picture.mime_type)));
            addSized(digest, picture.description,
                     static_cast<quint32>(qstrlen(reinterpret_cast<const char*>(picture.description))));
            addSized(digest, picture.data, picture.data_length);
        }
    } while (FLAC__metadata_simple_iterator_next(iterator.get()));
    if (!streamInfo) {
        facts.problem = QStringLiteral("The file is damaged.");
        return facts;
    }
    facts.tagDigest = QString::fromLatin1(digest.result().toHex());
    facts.audioSize = static_cast<qint64>(status.st_size) - audioStart;
    return facts;
}

Mp3Mark readMp3Mark(const QString& mp3Path)
{
    Mp3Mark mark;
    const QByteArray name = encodeFileName(mp3Path);
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return mark;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX")) {
        const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text == nullptr || text->fieldList().size() < 2)
            continue;
        const QString description = QString::fromStdString(text->description().to8Bit(true));
        const QString value = QString::fromStdString(text->fieldList()[1].to8Bit(true));
        if (description == MarkSource) {
            mark.present = true;
            mark.source = sourceFromMark(value);
        } else if (description == MarkAudioMd5) {
            mark.audioMd5 = value == NoMd5 ? QString() : value;
        } else if (description == MarkTagDigest) {
            mark.tagDigest = value;
        } else if (description == MarkSettings) {
            mark.settings = value;
        } else if (description == MarkAudioSize) {
            mark.audioSize = value;
        } else if (description == MarkModified) {
            mark.modified = value;
        }
    }
    return mark;
}

QList<std::pair<QString, QString>> marksFor(const QString& relativeSource, const SourceFacts& facts,
                                            const QString& settings)
{
    QList<std::pair<QString, QString>> marks = {
        {MarkSource, sourceMarkText(relativeSource)},
        {MarkAudioMd5, facts.audioMd5.isEmpty() ? NoMd5 : facts.audioMd5},
        {MarkTagDigest, facts.tagDigest},
        {MarkSettings, settings},
    };
    if (facts.audioMd5.isEmpty()) {
        marks.append({MarkAudioSize, QString::number(facts.audioSize)});
        marks.append({MarkModified, QString::number(facts.modified)});
    }
    return marks;
}
