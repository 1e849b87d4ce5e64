#include "Mirror.h"

#include "FileNaming.h"
#include "FilePath.h"
#include "LameStreamCheck.h"
#include "MirrorArt.h"
#include "MirrorMarks.h"
#include "Mp3Tags.h"
#include "NativePath.h"
#include "OutputFolder.h"
#include "SourceGathering.h"
#include "TemporaryOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

using FileStatus = struct stat;

const QString Mp3Extension = QStringLiteral(".mp3");

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An MP3 found below DEST, with what it records.
struct Existing
{
    Mp3Mark mark;
    bool ours = false;
    bool claimed = false; // a source keeps, replaces or moves it
};

struct Source
{
    QString path;
    QString relative; // "Music/Artist/Album/01.flac"
    QString mp3;
    SourceFacts facts;
};

QString audioIdentity(const QString& md5, const QString& size, const QString& modified)
{
    return md5.isEmpty() ? QStringLiteral("size:%1:%2").arg(size, modified) : md5;
}

QString withoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && IsPathDelimiter(folder.back()))
        folder.chop(1);
    return folder;
}

// The temporary files a killed run left are removed once per folder and run.
void removeAbandonedOnce(const QString& folder)
{
    static QSet<QString> done;
    if (!done.contains(folder)) {
        done.insert(folder);
        removeAbandonedTemporaryOutputs(toFilesystemPath(folder));
    }
}

// Removes folder and its parents while they are empty, up to (not including) stop.
void removeEmptyFolders(QString folder, const QString& stop)
{
    folder = withoutTrailingDelimiter(folder);
    const QString prefix = IncludeTrailingPathDelimiter(withoutTrailingDelimiter(stop));
    while (folder.startsWith(prefix) && folder.size() > prefix.size()) {
        removeAbandonedTemporaryOutputs(toFilesystemPath(folder));
        if (::rmdir(encodeFileName(folder).constData()) != 0)
            return;
        folder = withoutTrailingDelimiter(ExtractFilePath(folder));
    }
}

// DEST/<the folder's name>: the top below which a removal may leave folders empty.
QString topFolderOf(const QString& target, const MirrorSettings& settings)
{
    const QString destination = IncludeTrailingPathDelimiter(settings.destination);
    const QString below = target.mid(destination.size());
    return joinPath(settings.destination, below.section(u'/', 0, 0));
}

bool copyInto(const QString& from, int fd, QString& reason)
{
    const int in = ::open(encodeFileName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = systemReason();
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            reason = systemReason();
            ::close(in);
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(fd, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                reason = systemReason();
                ::close(in);
                return false;
            }
            done += put;
        }
    }
    ::close(in);
    return true;
}

bool publish(TemporaryOutput& output, const QString& target, bool replace, QString& reason)
{
    std::string why;
    if (!output.flush(why)) {
        reason = QString::fromStdString(why);
        return false;
    }
    // A folder that cannot be flushed after the move leaves the file published all the same.
    std::string folderWarning;
    switch (output.publish(toFilesystemPath(target), replace, why, folderWarning)) {
    case PublishOutcome::Published:
        return true;
    case PublishOutcome::NameTaken:
        reason = tr("a file appeared at %1 meanwhile; it is left as it is").arg(target);
        return false;
    case PublishOutcome::Failed:
        break;
    }
    reason = QString::fromStdString(why);
    return false;
}

// What the tags look like besides their content, recorded with the digest of the content.
QString tagForm(const Mp3TagOptions& tagging)
{
    QString form = tagging.id3v23 ? QStringLiteral(";id3v2.3") : QStringLiteral(";id3v2.4");
    if (tagging.id3v1)
        form += QStringLiteral(";id3v1");
    if (!tagging.sourceTags)
        form += QStringLiteral(";no-tags");
    if (!tagging.pictures)
        form += QStringLiteral(";no-pictures");
    return form;
}

Mp3TagOptions taggingFor(const MirrorItem& item, const MirrorSettings& settings)
{
    Mp3TagOptions tagging = settings.tagging;
    tagging.userText += item.marks;
    return tagging;
}

// Copies the MP3 at from into a temporary file beside target, gives it the tags of source and
// marks, checks that it is whole and publishes it as target.
bool retag(const QString& from, const MirrorItem& item, const MirrorSettings& settings, bool replace,
           QString& reason)
{
    const QString folder = withoutTrailingDelimiter(ExtractFilePath(item.target));
    if (!createOutputFolder(folder, reason))
        return false;
    removeAbandonedOnce(folder);
    std::string why;
    const std::unique_ptr<TemporaryOutput> output = createTemporaryOutput(toFilesystemPath(folder), why);
    if (!output) {
        reason = QString::fromStdString(why);
        return false;
    }
    const int fd = output->descriptor();
    if (!copyInto(from, fd, reason))
        return false;
    QStringList warnings;
    if (!writeMp3Tags(fd, item.source, taggingFor(item, settings), warnings, reason))
        return false;
    QFile written;
    if (::lseek(fd, 0, SEEK_SET) != 0 ||
        !written.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !isWholeLameStream(written)) {
        reason = tr("the MP3 file was not written completely; the disk may be full");
        return false;
    }
    written.close();
    return publish(*output, item.target, replace, reason);
}

bool removeFile(const QString& path, const MirrorSettings& settings, QString& reason)
{
    if (::unlink(encodeFileName(path).constData()) != 0 && errno != ENOENT) {
        reason = systemReason();
        return false;
    }
    removeEmptyFolders(ExtractFilePath(path), topFolderOf(path, settings));
    return true;
}

bool exists(const QString& path)
{
    FileStatus status{};
    return ::lstat(encodeFileName(path).constData(), &status) == 0;
}

// True only when the system says that nothing is at path: a folder that may not be searched proves
// nothing.
bool provablyGone(const QString& path)
{
    FileStatus status{};
    return ::lstat(encodeFileName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

QString mirrorSettingsKey(const MirrorSettings& settings)
{
    QString key;
    switch (settings.mode) {
    case bmVBR:
        key = QStringLiteral("-V ");
        break;
    case bmCBR:
        key = QStringLiteral("-b ");
        break;
    case bmABR:
        key = QStringLiteral("--abr ");
        break;
    }
    key += QString::number(settings.value);
    if (settings.highQuality)
        key += QStringLiteral(" -q 0");
    return key;
}

MirrorPlan planMirror(const MirrorSettings& settings)
{
    MirrorPlan plan;
    QHash<QString, QString> folderOf; // name -> the given folder
    for (const QString& folder : settings.sourceFolders) {
        const QString name = ExtractFileName(withoutTrailingDelimiter(pathKey(folder)));
        std::error_code error;
        if (!std::filesystem::is_directory(toFilesystemPath(folder), error)) {
            plan.refusal = tr("the source folder %1 is missing (is its disk mounted?)").arg(folder);
            return plan;
        }
        if (pathKey(joinPath(settings.destination, name)) == pathKey(folder)) {
            plan.refusal = tr("the copy of %1 would go into that folder itself").arg(folder);
            return plan;
        }
        if (name.isEmpty() || folderOf.contains(name)) {
            plan.refusal =
                tr("two source folders are named \"%1\"; their copies would share a folder").arg(name);
            return plan;
        }
        folderOf.insert(name, folder);
    }

    QList<Source> sources;
    QSet<QString> present;
    QHash<QString, int> perName;
    for (const GatheredSource& gathered : gatherSources(settings.sourceFolders, true).sources) {
        Source source;
        source.path = gathered.path;
        source.relative = gathered.relativeFolder + u'/' + ExtractFileName(gathered.path);
        source.mp3 = joinPath(settings.destination, replaceExtension(source.relative, Mp3Extension));
        ++perName[gathered.relativeFolder.section(u'/', 0, 0)];
        present.insert(source.relative);
        sources.append(source);
    }
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it)
        if (perName.value(it.key()) == 0) {
            plan.refusal =
                tr("the source folder %1 holds no FLAC file (is its disk mounted?)").arg(it.value());
            return plan;
        }

    // What DEST holds below each folder's name. Links are not followed.
    QHash<QString, Existing> existing;
    QStringList artFolders;
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it) {
        std::error_code error;
        const auto root = toFilesystemPath(joinPath(settings.destination, it.key()));
        for (auto entry = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            if (!entry->is_regular_file(error) || entry->is_symlink(error))
                continue;
            const QString path = fromFilesystemPath(entry->path());
            const QString name = ExtractFileName(path);
            if (isTemporaryOutputName(entry->path().filename())) {
                removeAbandonedOnce(withoutTrailingDelimiter(ExtractFilePath(path)));
                continue;
            }
            if (name == ArtRecordName) {
                artFolders.append(withoutTrailingDelimiter(ExtractFilePath(path)));
                continue;
            }
            if (!name.endsWith(Mp3Extension, Qt::CaseInsensitive))
                continue;
            Existing found;
            found.mark = readMp3Mark(path);
            found.ours = found.mark.present && folderOf.contains(found.mark.source.section(u'/', 0, 0));
            existing.insert(path, found);
        }
    }

    const QString key = mirrorSettingsKey(settings);
    // Quenby's MP3s whose source is gone, by their audio, for the moved and renamed files.
    QMultiHash<QString, QString> movable;
    for (auto it = existing.cbegin(); it != existing.cend(); ++it)
        if (it->ours && !present.contains(it->mark.source) && it->mark.settings == key)
            movable.insert(audioIdentity(it->mark.audioMd5, it->mark.audioSize, it->mark.modified), it.key());

    QList<MirrorItem> removals;
    QList<MirrorItem> changes;
    QList<MirrorItem> encodings;
    for (Source& source : sources) {
        source.facts = readSourceFacts(source.path);
        if (source.facts.readable())
            source.facts.tagDigest += tagForm(settings.tagging);
        MirrorItem item;
        item.source = source.path;
        item.target = source.mp3;
        const auto found = existing.find(source.mp3);
        const bool stands = found != existing.end();
        if (stands && found->ours)
            found->claimed = true; // kept, whatever happens to its source
        if (!source.facts.readable()) {
            item.action = MirrorAction::Fail;
            item.reason = source.facts.problem;
            if (stands)
                item.reason += u' ' + tr("Its MP3 is kept.");
            changes.append(item);
            continue;
        }
        const SourceFacts& facts = source.facts;
        item.marks = marksFor(source.relative, facts, key);
        if (stands && !found->ours) {
            item.action = MirrorAction::Fail;
            item.reason =
                tr("A file that Quenby did not make stands at %1; it is left as it is.").arg(source.mp3);
            changes.append(item);
            continue;
        }
        if (!stands && exists(source.mp3)) {
            item.action = MirrorAction::Fail;
            item.reason =
                tr("Something that Quenby did not make stands at %1; it is left as it is.").arg(source.mp3);
            changes.append(item);
            continue;
        }
        if (stands) {
            const Mp3Mark& mark = found->mark;
            movable.remove(audioIdentity(mark.audioMd5, mark.audioSize, mark.modified), source.mp3);
            if (!facts.sameAudio(mark) || mark.settings != key) {
                item.action = MirrorAction::Reconvert;
                encodings.append(item);
            } else if (mark.tagDigest != facts.tagDigest || mark.source != source.relative) {
                item.action = MirrorAction::Retag;
                changes.append(item);
            } else {
                item.action = MirrorAction::Unchanged;
                changes.append(item);
            }
            continue;
        }
        const QString identity =
            audioIdentity(facts.audioMd5, QString::number(facts.audioSize), QString::number(facts.modified));
        const auto match = movable.find(identity);
        if (match != movable.end()) {
            item.action = MirrorAction::Move;
            item.from = match.value();
            existing[item.from].claimed = true;
            movable.erase(match);
            changes.append(item);
        } else {
            item.action = MirrorAction::Convert;
            encodings.append(item);
        }
    }

    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
        if (!it->ours || it->claimed || present.contains(it->mark.source))
            continue;
        MirrorItem item;
        item.target = it.key();
        // Only a FLAC file that is really gone, not one the scan could not reach.
        const QString name = it->mark.source.section(u'/', 0, 0);
        const QString sourcePath = joinPath(folderOf.value(name), it->mark.source.section(u'/', 1));
        if (!provablyGone(sourcePath)) {
            item.action = MirrorAction::Fail;
            item.source = sourcePath;
            item.reason = tr("The file was not found by the scan; its MP3 %1 is kept.").arg(it.key());
            changes.append(item);
            continue;
        }
        item.action = MirrorAction::Remove;
        removals.append(item);
    }

    // Without --copy-art the pictures of folders still mirrored stay as they are; those of folders
    // whose FLAC files are all gone go with them either way.
    QHash<QString, QString> mirroredFolders; // DEST folder -> source folder
    for (const Source& source : sources)
        mirroredFolders.insert(withoutTrailingDelimiter(ExtractFilePath(source.mp3)),
                               withoutTrailingDelimiter(ExtractFilePath(source.path)));
    if (settings.copyArt) {
        planArt(mirroredFolders, artFolders, removals, changes);
    } else {
        QStringList orphaned;
        for (const QString& folder : artFolders)
            if (!mirroredFolders.contains(folder))
                orphaned.append(folder);
        planArt({}, orphaned, removals, changes);
    }

    plan.items = removals + changes + encodings;
    return plan;
}

bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, QString& reason)
{
    switch (item.action) {
    case MirrorAction::Remove:
        return removeFile(item.target, settings, reason);
    case MirrorAction::Retag:
        return retag(item.target, item, settings, true, reason);
    case MirrorAction::Move:
        // The new one first: stopped in between, the next run finds the old one's source gone.
        return retag(item.from, item, settings, false, reason) && removeFile(item.from, settings, reason);
    case MirrorAction::CopyArt:
        return copyArt(item, reason);
    case MirrorAction::RemoveArt:
        if (!removeArt(item, reason))
            return false;
        removeEmptyFolders(ExtractFilePath(item.target), topFolderOf(item.target, settings));
        return true;
    case MirrorAction::Unchanged:
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
    case MirrorAction::Fail:
        break;
    }
    return true;
}

bool mirrorConversion(const MirrorItem& item, const MirrorSettings& settings, ConversionRequest& request,
                      QString& reason)
{
    request.source = item.source;
    request.destination = item.target;
    // A new MP3 never replaces a file that appeared meanwhile; a changed one replaces Quenby's own.
    request.existing =
        item.action == MirrorAction::Reconvert ? ExistingOutput::Overwrite : ExistingOutput::Skip;
    request.mode = settings.mode;
    request.value = settings.value;
    request.highQuality = settings.highQuality;
    request.tagging = taggingFor(item, settings);
    return createOutputFolder(withoutTrailingDelimiter(ExtractFilePath(item.target)), reason);
}
