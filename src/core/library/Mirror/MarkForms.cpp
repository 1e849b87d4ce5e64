/*
 * Spells out how an MP3 was made as text that can be compared later. Most options add a piece
 * starting with ";" to a form string, in a fixed order. plainConversionMark hashes those forms
 * with the source's path, audio and tags into one hex SHA-1, and isUpToDate compares that with the
 * mark read from the MP3 at the destination. Marks are compared as exact text, so changing a
 * piece's spelling or order here makes MP3s marked earlier count as out of date.
 */
#include "library/Mirror/MarkForms.h"

#include "encoding/Sonvale.LAME/Sonvale.LAME.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"
#include "tags/Covers/FolderCover.h"

#include <QCryptographicHash>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The loudness options, recorded beside the tag form; nothing when none is asked.
QString loudnessForm(const LoudnessRequest& loudness)
{
    // Without writeReplayGain, recompute and apply leave no trace, even when set.
    if (!loudness.writeReplayGain)
        return {};
    QString form =
        loudness.recompute ? QStringLiteral(";replaygain=recompute") : QStringLiteral(";replaygain");
    // Held back by the measured true peak: MP3s made when a tag's peak was believed are made again.
    if (loudness.apply != GainMode::None)
        form += loudness.apply == GainMode::Album ? QStringLiteral(";apply-gain=album;true-peak")
                                                  : QStringLiteral(";apply-gain=track;true-peak");
    return form;
}

} // namespace

QString tagForm(const Mp3TagOptions& tagging)
{
    // With id3v23 and id3v1 set, pictures off, source tags kept and coverSize 500, the form is
    // ";id3v2.3;id3v1=nearest-latin1;no-pictures;cover-size=500".
    QString form = tagging.id3v23 ? QStringLiteral(";id3v2.3") : QStringLiteral(";id3v2.4");
    // The ID3v1 tag's spelling is part of its form: MP3s made when it held only the fields Latin-1
    // could spell whole (";id3v1"), blank for most titles, are re-tagged.
    if (tagging.id3v1)
        form += QStringLiteral(";id3v1=nearest-latin1");
    if (!tagging.sourceTags)
        form += QStringLiteral(";no-tags");
    if (!tagging.pictures)
        form += QStringLiteral(";no-pictures");
    if (tagging.coverSize > 0)
        form += QStringLiteral(";cover-size=%1").arg(tagging.coverSize);
    return form;
}

QString folderCoverForm(const FolderCover& cover)
{
    if (cover.path.isEmpty())
        return {};
    return QStringLiteral(";folder-cover=") +
           QString::fromLatin1(QCryptographicHash::hash(cover.data, QCryptographicHash::Sha1).toHex());
}

QString folderCoverFormFor(const QString& source, const SourceFacts& facts, const Mp3TagOptions& tagging)
{
    // Decided before the folder is looked at, so no picture is read that the MP3 would not carry.
    if (!tagging.pictures || facts.frontCover)
        return {};
    return folderCoverForm(readFolderCover(source));
}

QString mirrorLoudnessForm(const LoudnessSettings& loudness)
{
    if (!loudness.replayGain)
        return {};
    return loudness.recompute ? QStringLiteral(";replaygain=recompute") : QStringLiteral(";replaygain");
}

QString mirrorSettingsKey(const MirrorSettings& settings)
{
    return lameEncodingOptions(settings.encoder);
}

QString plainConversionMark(const ConversionRequest& request)
{
    const SourceFacts facts = readSourceFacts(request.source);
    // The empty mark never passes isUpToDate.
    if (!facts.readable())
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (const QString& part :
         {absoluteFilePath(request.source), facts.storedMd5.isEmpty() ? facts.stat : facts.storedMd5,
          facts.tagDigest + folderCoverFormFor(request.source, facts, request.tagging) +
              tagForm(request.tagging) + loudnessForm(request.loudness),
          lameEncodingOptions(request.encoder)}) {
        // The byte count before each part keeps the boundaries distinct: "ab", "c" is hashed as
        // "2:ab1:c", but "a", "bc" as "1:a2:bc".
        const QByteArray bytes = encodeFileName(part);
        digest.addData(QByteArray::number(bytes.size()) + ':' + bytes);
    }
    return QString::fromLatin1(digest.result().toHex());
}

bool isUpToDate(const ConversionRequest& request, const QString& mark)
{
    // A link at the destination is not followed and so never counts as up to date; a failed lookup
    // does not either.
    std::error_code error;
    return !mark.isEmpty() &&
           fs::symlink_status(toFilesystemPath(request.destination), error).type() ==
               fs::file_type::regular &&
           readMp3Mark(request.destination).madeFrom == mark;
}
