#include "SourceTags.h"

#include "NativePath.h"

#include <FLAC/stream_decoder.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct Reading
{
    SourceTags tags;
    QStringList& warnings;
    bool damagedBlock = false;
};

QString translate(const char* text)
{
    return QCoreApplication::translate("Mp3Tags", text);
}

void keepComments(const FLAC__StreamMetadata_VorbisComment& block, Reading& reading)
{
    for (FLAC__uint32 i = 0; i < block.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = block.comments[i];
        const QByteArray text(reinterpret_cast<const char*>(entry.entry),
                              static_cast<qsizetype>(entry.length));
        const qsizetype equals = text.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = QString::fromUtf8(text.left(equals));
        // ID3v2 separates a frame's values with a null character: one inside a value would split
        // it, and a reader that stops there would lose the rest. Only that value goes.
        if (text.indexOf('\0', equals) >= 0) {
            reading.warnings.append(
                translate("The tag %1 was left out: its value holds a null character.").arg(key));
            continue;
        }
        const QString value = QString::fromUtf8(text.mid(equals + 1));
        if (!value.isEmpty())
            reading.tags.comments.append({key, value});
    }
}

void keepPicture(const FLAC__StreamMetadata_Picture& block, Reading& reading)
{
    SourcePicture picture;
    picture.type = static_cast<std::uint32_t>(block.type);
    picture.mimeType = QByteArray(block.mime_type != nullptr ? block.mime_type : "");
    picture.description = QString::fromUtf8(
        block.description != nullptr ? reinterpret_cast<const char*>(block.description) : "");
    picture.data =
        QByteArray(reinterpret_cast<const char*>(block.data), static_cast<qsizetype>(block.data_length));
    reading.tags.pictures.append(std::move(picture));
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& reading = *static_cast<Reading*>(client);
    try {
        if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            keepComments(metadata->data.vorbis_comment, reading);
        else if (metadata->type == FLAC__METADATA_TYPE_PICTURE)
            keepPicture(metadata->data.picture, reading);
    } catch (const std::bad_alloc&) {
        reading.damagedBlock = true;
    }
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    // Only blocks that are read are checked: the comments and the pictures.
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
        static_cast<Reading*>(client)->damagedBlock = true;
}

FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame*,
                                       const FLAC__int32* const[], void*)
{
    // Never reached: reading stops at the end of the metadata.
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

struct DecoderDeleter
{
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

} // namespace

SourceTags readSourceTags(const QString& path, bool withPictures, QStringList& warnings)
{
    Reading reading{{}, warnings};
    FILE* file = std::fopen(encodeFileName(path).constData(), "rb");
    if (file == nullptr)
        return {};
    char magic[4] = {};
    const bool ogg = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    std::rewind(file);

    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) {
        std::fclose(file);
        return {};
    }
    FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (withPictures)
        FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_PICTURE);
    // The decoder owns the file from here on, also when it fails to start.
    const FLAC__StreamDecoderInitStatus started =
        ogg ? FLAC__stream_decoder_init_ogg_FILE(decoder.get(), file, onWrite, onMetadata, onError, &reading)
            : FLAC__stream_decoder_init_FILE(decoder.get(), file, onWrite, onMetadata, onError, &reading);
    if (started != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};
    // libFLAC stops reading the metadata at a damaged block and goes on with the audio, as the
    // reference decoder does: what came before it is kept.
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) != 0;
    reading.tags.readable = read || reading.damagedBlock;
    FLAC__stream_decoder_finish(decoder.get());
    if (reading.damagedBlock)
        warnings.append(translate(
            "A damaged tag or picture block of the FLAC file was left out, with the blocks after it."));
    return reading.tags;
}
