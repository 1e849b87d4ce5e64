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
#include "platform/Paths/Path.h"

#include <QCoreApplication>
#include <QFile>

#include <fstream>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// Reads an MP3 (or any file) whole into fd, at its current position.
Result<> copyInto(const Path& from, int fd)
{
    std::ifstream in(from.native(), std::ios::binary);
    QFile out;
    if (!in.is_open() || !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return Failure{tr("%1 cannot be read").arg(from.text())};
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 && out.write(buffer, in.gcount()) != in.gcount())
            return Failure{out.errorString()};
    }
    if (!in.eof() || !out.flush())
        return Failure{in.eof() ? out.errorString() : tr("%1 cannot be read").arg(from.text())};
    return {};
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
Result<> rewriteTags(const Path& from, const Path& target, const Path& flacPath, const Mp3TagOptions& tagging,
                     bool replace, QStringList& warnings)
{
    const Path folder = target.folder();
    if (Result<> created = createOutputFolder(folder); !created)
        return created;
    const Result<std::unique_ptr<TemporaryOutput>> made = createTemporaryOutput(folder);
    if (!made)
        return made.failure();
    TemporaryOutput& output = **made;
    Result<> done = copyInto(from, output.descriptor());
    if (done)
        done = output.reopen();
    if (done)
        done = writeMp3Tags(output.descriptor(), flacPath, tagging, warnings);
    if (done)
        done = output.flush();
    if (done)
        done = output.reopen();
    if (!done)
        return done;
    QFile written;
    if (!written.open(output.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !written.seek(0) || !isWholeLameStream(written))
        return Failure{isDiskFull(folder) ? tr("the MP3 file was not written completely: the disk is full")
                                          : tr("the MP3 file was not written completely, although the disk "
                                               "has room and reported no failed write")};
    written.close();
    return publishOutput(output, target, replace, warnings);
}

Result<> retag(const QString& from, const MirrorItem& item, const MirrorSettings& settings, bool replace,
               QStringList& warnings)
{
    Mp3TagOptions tagging = taggingFor(item, settings);
    keepLoudnessFrames(from, settings, tagging);
    return rewriteTags(Path(from), Path(item.target), Path(item.source), tagging, replace, warnings);
}

// The folders that a removed file leaves empty go with it.
Result<> removedWithFolders(Result<> removed, const QString& path, const MirrorSettings& settings)
{
    if (removed)
        removeEmptyFolders(folderOfPath(path), topFolderOf(path, settings));
    return removed;
}

Result<> removeFile(const QString& path, const MirrorSettings& settings)
{
    return removedWithFolders(removeFileIfPresent(Path(path)), path, settings);
}

} // namespace

Result<> isStillOurs(const QString& path, const MirrorSettings& settings, const QString& copyId)
{
    if (const Result<> owned = isTrustedFile(path, FileTrust::Owned); !owned)
        return Failure{tr("%1 is left as it is: %2").arg(path, owned.reason())};
    const Mp3Mark mark = readMp3Mark(path);
    if (copyId.isEmpty() || mark.copy != copyId || mark.path != pathBelow(path, settings.destination))
        return Failure{standingReason(path, standingAt(path))};
    return {};
}

Result<> applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, const QString& copyId,
                         QStringList& warnings)
{
    const ArtCopy art{copyId, settings.destination, settings.tagging.coverSize,
                      settings.tagging.covers.get()};
    const auto ours = [&](const QString& path) { return isStillOurs(path, settings, copyId); };
    const auto folderMade = [&] { return createOutputFolder(Path(item.target).folder()); };
    Result<> done;
    switch (item.action) {
    case MirrorAction::Remove:
        done = ours(item.target);
        return done ? removeFile(item.target, settings) : done;
    case MirrorAction::Retag:
        done = ours(item.target);
        return done ? retag(item.target, item, settings, true, warnings) : done;
    case MirrorAction::Move:
        done = ours(item.from);
        // The new one first: stopped in between, the next run finds the old one's source gone. A
        // case-only rename on a disk that ignores case replaces the file itself.
        if (!done || item.replace)
            return done ? retag(item.from, item, settings, true, warnings) : done;
        // The folder of a library folder since renamed, or of one now mirrored for its contents,
        // goes once it is empty (topFolderOf).
        done = retag(item.from, item, settings, false, warnings);
        return done ? removeFile(item.from, settings) : done;
    case MirrorAction::CopyArt:
        done = folderMade();
        return done ? copyArt(item, art, warnings) : done;
    case MirrorAction::RemoveArt:
        return removedWithFolders(removeArt(item, art), item.target, settings);
    case MirrorAction::CopyAudio:
        done = folderMade();
        return done ? copyAudio(item, copyId, settings.destination, warnings) : done;
    case MirrorAction::RemoveAudio:
        return removedWithFolders(removeAudio(item, copyId, settings.destination), item.target, settings);
    case MirrorAction::AudioUnchanged:
    case MirrorAction::Unchanged:
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
    case MirrorAction::Fail:
        break;
    }
    return {};
}

Result<> retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
                  QStringList& warnings)
{
    return rewriteTags(Path(path), Path(path), Path(flacPath), tagging, true, warnings);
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
