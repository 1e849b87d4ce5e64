#include "library/Mirror/MirrorApply.h"

#include "audio/Loudness/StoredLoudness.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "conversion/Conversion/DiskSpace.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/OutputFolder.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "library/Mirror/MirrorArt.h"
#include "library/Mirror/MirrorAudioCopies.h"
#include "library/Mirror/MirrorFileSystem.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorFolders.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QFile>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

QString systemReason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// Reads an MP3 (or any file) whole into fd, at its current position.
bool copyInto(const QString& from, int fd, QString& reason)
{
    std::ifstream in(toFilesystemPath(from), std::ios::binary);
    QFile out;
    if (!in.is_open() || !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        reason = tr("%1 cannot be read").arg(from);
        return false;
    }
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 && out.write(buffer, in.gcount()) != in.gcount()) {
            reason = out.errorString();
            return false;
        }
    }
    if (!in.eof() || !out.flush()) {
        reason = in.eof() ? out.errorString() : tr("%1 cannot be read").arg(from);
        return false;
    }
    return true;
}

Mp3TagOptions taggingFor(const MirrorItem& item, const MirrorSettings& settings)
{
    Mp3TagOptions tagging = settings.tagging;
    tagging.userText += item.marks;
    return tagging;
}

// A re-tagged or moved MP3 keeps its measurement and ReplayGain frames: its audio is the same.
// Where the figures are no longer right, its album is tagged again after the run's encodings.
void keepLoudnessFrames(const QString& from, const MirrorSettings& settings, Mp3TagOptions& tagging)
{
    for (const auto& frame : readMp3UserText(from))
        if (settings.loudness.replayGain &&
            (frame.first == MeasurementFrame || frame.first.startsWith(QStringLiteral("REPLAYGAIN_"))))
            tagging.userText.append(frame);
}

// Copies the MP3 at from into a temporary file beside target, gives it the tags of source and
// marks, checks that it is whole and publishes it as target. The tags are written, and the file
// read back, each through an open of its own (TemporaryOutput::reopen).
bool rewriteTags(const QString& from, const QString& target, const QString& flacPath,
                 const Mp3TagOptions& tagging, bool replace, QStringList& warnings, QString& reason)
{
    const QString folder = folderOfPath(target);
    if (!createOutputFolder(folder, reason))
        return false;
    std::string why;
    const std::unique_ptr<TemporaryOutput> output = createTemporaryOutput(toFilesystemPath(folder), why);
    if (!output) {
        reason = QString::fromStdString(why);
        return false;
    }
    if (!copyInto(from, output->descriptor(), reason))
        return false;
    if (!output->reopen(why)) {
        reason = QString::fromStdString(why);
        return false;
    }
    if (!writeMp3Tags(output->descriptor(), flacPath, tagging, warnings, reason))
        return false;
    if (!output->flush(why) || !output->reopen(why)) {
        reason = QString::fromStdString(why);
        return false;
    }
    QFile written;
    if (!written.open(output->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !written.seek(0) || !isWholeLameStream(written)) {
        reason = isDiskFull(toFilesystemPath(folder))
                     ? tr("the MP3 file was not written completely: the disk is full")
                     : tr("the MP3 file was not written completely, although the disk has room and "
                          "reported no failed write");
        return false;
    }
    written.close();
    return publishOutput(*output, target, replace, warnings, reason);
}

bool retag(const QString& from, const MirrorItem& item, const MirrorSettings& settings, bool replace,
           QStringList& warnings, QString& reason)
{
    Mp3TagOptions tagging = taggingFor(item, settings);
    keepLoudnessFrames(from, settings, tagging);
    return rewriteTags(from, item.target, item.source, tagging, replace, warnings, reason);
}

bool removeFile(const QString& path, const MirrorSettings& settings, QString& reason)
{
    std::error_code error;
    fs::remove(toFilesystemPath(path), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        reason = systemReason(error);
        return false;
    }
    removeEmptyFolders(folderOfPath(path), topFolderOf(path, settings));
    return true;
}

} // namespace

bool isStillOurs(const QString& path, const MirrorSettings& settings, const QString& copyId, QString& reason)
{
    QString problem;
    if (!isTrustedFile(path, FileTrust::Owned, problem)) {
        reason = tr("%1 is left as it is: %2").arg(path, problem);
        return false;
    }
    const Mp3Mark mark = readMp3Mark(path);
    if (copyId.isEmpty() || mark.copy != copyId || mark.path != pathBelow(path, settings.destination)) {
        reason = standingReason(path, standingAt(path));
        return false;
    }
    return true;
}

bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, const QString& copyId,
                     QStringList& warnings, QString& reason)
{
    const ArtCopy art{copyId, settings.destination, settings.tagging.coverSize,
                      settings.tagging.covers.get()};
    switch (item.action) {
    case MirrorAction::Remove:
        return isStillOurs(item.target, settings, copyId, reason) &&
               removeFile(item.target, settings, reason);
    case MirrorAction::Retag:
        return isStillOurs(item.target, settings, copyId, reason) &&
               retag(item.target, item, settings, true, warnings, reason);
    case MirrorAction::Move:
        if (!isStillOurs(item.from, settings, copyId, reason))
            return false;
        // The new one first: stopped in between, the next run finds the old one's source gone. A
        // case-only rename on a disk that ignores case replaces the file itself.
        if (item.replace)
            return retag(item.from, item, settings, true, warnings, reason);
        // The folder of a library folder since renamed, or of one now mirrored for its contents,
        // goes once it is empty (topFolderOf).
        return retag(item.from, item, settings, false, warnings, reason) &&
               removeFile(item.from, settings, reason);
    case MirrorAction::CopyArt:
        return createOutputFolder(folderOfPath(item.target), reason) && copyArt(item, art, warnings, reason);
    case MirrorAction::RemoveArt:
        if (!removeArt(item, art, reason))
            return false;
        removeEmptyFolders(folderOfPath(item.target), topFolderOf(item.target, settings));
        return true;
    case MirrorAction::CopyAudio:
        return createOutputFolder(folderOfPath(item.target), reason) &&
               copyAudio(item, copyId, settings.destination, warnings, reason);
    case MirrorAction::RemoveAudio:
        if (!removeAudio(item, copyId, settings.destination, reason))
            return false;
        removeEmptyFolders(folderOfPath(item.target), topFolderOf(item.target, settings));
        return true;
    case MirrorAction::AudioUnchanged:
    case MirrorAction::Unchanged:
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
    case MirrorAction::Fail:
        break;
    }
    return true;
}

bool retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
              QStringList& warnings, QString& reason)
{
    return rewriteTags(path, path, flacPath, tagging, true, warnings, reason);
}

ConversionRequest mirrorConversion(const MirrorItem& item, const MirrorSettings& settings,
                                   const ReplayGainFigures& sourceFigures)
{
    ConversionRequest request;
    request.source = item.source;
    request.destination = item.target;
    // A new MP3 never replaces a file that appeared meanwhile; a changed one replaces Quenby's own.
    request.existing =
        item.action == MirrorAction::Reconvert ? ExistingOutput::Overwrite : ExistingOutput::Skip;
    request.encoder = settings.encoder;
    request.engine = settings.engine;
    request.fullResolution = settings.fullResolution;
    request.tagging = taggingFor(item, settings);
    // The gain planned for it (MirrorGain.h), which its marks record.
    request.loudness.appliedGain = item.appliedGain;
    request.loudness.apply = settings.loudness.apply;
    if (settings.loudness.replayGain) {
        // The track's figures now; the album's measured ones once its last file is measured.
        LoudnessRequest& loudness = request.loudness;
        loudness.measure = loudness.writeReplayGain = loudness.keepMeasurement = true;
        loudness.recompute = settings.loudness.recompute;
        if (!loudness.recompute)
            loudness.figures = sourceFigures;
    }
    return request;
}
