/*
 * Gathers a source file's comments and pictures in Qt types, whichever kind of file it is. The
 * file is first read as FLAC; when it proves not to be one, readPcmFileTags takes over and its
 * result is passed on. What a FLAC file loses on the way, a value with a null character or a
 * damaged block, is reported in warnings, while the rest is kept.
 */
#include "tags/Tags/SourceTags.h"

#include "audio/FlacMetadata/FlacMetadata.h"
#include "platform/Paths/NativePath.h"
#include "tags/Tags/PcmFileTags.h"

#include <QCoreApplication>

namespace {

QString translate(const char* text)
{
    return QCoreApplication::translate("Mp3Tags", text);
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SourceTags readSourceTags(const Path& path, bool withPictures, QStringList& warnings)
{
    using namespace quenby::flac;
    // The encoded name is a temporary that lives until the call returns, long enough for the
    // pointer into it.
    const Metadata metadata = readMetadata(encodeFileName(path.text()).constData(),
                                           withPictures ? PictureChoice::Read : PictureChoice::Skip);
    SourceTags tags;
    if (metadata.problem == MetadataProblem::NotFlac) {
        // This path adds no warnings: a failure shows in readable alone.
        PcmFileTags pcm = readPcmFileTags(path, withPictures);
        tags.readable = pcm.readable;
        tags.comments = std::move(pcm.comments);
        tags.pictures = std::move(pcm.pictures);
        return tags;
    }
    tags.readable = metadata.readable();
    for (const std::string& key : metadata.refusedKeys)
        warnings.append(
            translate("The tag %1 was left out: its value holds a null character.").arg(fromUtf8(key)));
    for (const std::string& comment : metadata.comments) {
        // The first "=" ends the key, so "COMMENT=a=b" has the value "a=b". For "TITLE=", equals
        // is 5 and 6 is not below the size 6: it is skipped.
        const size_t equals = comment.find('=');
        // An empty value is no value: ID3v2 would keep an empty frame.
        if (equals + 1 < comment.size())
            tags.comments.append({fromUtf8(comment.substr(0, equals)), fromUtf8(comment.substr(equals + 1))});
    }
    for (const Picture& picture : metadata.pictures) {
        tags.pictures.append({picture.type, QByteArray::fromStdString(picture.mimeType),
                              fromUtf8(picture.description),
                              QByteArray(reinterpret_cast<const char*>(picture.data.data()),
                                         static_cast<qsizetype>(picture.data.size()))});
    }
    if (metadata.damagedBlock)
        warnings.append(translate(
            "A damaged tag or picture block of the FLAC file was left out, with the blocks after it."));
    return tags;
}
