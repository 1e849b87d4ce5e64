#include "Mirror.h"

#include "BatchPlan.h"
#include "FileAdmission.h"
#include "FilePath.h"
#include "MirrorArt.h"
#include "MirrorDecision.h"
#include "MirrorFileSystem.h"
#include "MirrorFiles.h"
#include "MirrorFolders.h"
#include "MirrorMarks.h"
#include "MirrorState.h"
#include "NativePath.h"
#include "SourceGathering.h"
#include "TemporaryOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

const QString Mp3Extension = QStringLiteral(".mp3");

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

struct Source
{
    QString path;
    QString relative; // "Music/Artist/Album/01.flac"
    QString mp3;
};

// True only when the system says that nothing is at path: a folder that may not be searched proves
// nothing.
bool provablyGone(const QString& path)
{
    std::error_code error;
    return fs::symlink_status(toFilesystemPath(path), error).type() == fs::file_type::not_found;
}

// The folder a given folder resolves to, links and all, for the test whether two hold each other.
QString resolved(const QString& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(toFilesystemPath(path)), error);
    return error ? QString() : fromFilesystemPath(canonical);
}

// path spelled as its folders list their entries: a part that its folder does not list, but lists
// under another case, is that entry on a disk that ignores case (FUSE disks give such a spelling a
// number of its own, so numbers do not show it).
QString listedSpelling(const QString& path)
{
    const QStringList parts = withSlashDelimiters(pathKey(path)).split(u'/');
    QString spelled = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString folder = spelled.isEmpty() ? QStringLiteral("/") : spelled;
        QString part = parts[i];
        std::error_code error;
        bool listed = false;
        QString other;
        for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
             !error && entry != fs::directory_iterator() && !listed; entry.increment(error)) {
            const QString name = fromFilesystemPath(entry->path().filename());
            listed = name == part;
            if (name.compare(part, Qt::CaseInsensitive) == 0)
                other = name;
        }
        if (!listed && !other.isEmpty())
            part = other;
        spelled += u'/' + part;
    }
    return spelled;
}

// Whether the folder inner is outer or lies below it, also where a name does not show it: folders
// are compared by what they are (device and number), so that a bind mount does not hide it, and a
// spelling that differs in case only is read as its folder lists it. A folder that does not stand
// yet is judged by its parents.
bool holds(const QString& outer, const QString& inner)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    if (pathKey(outer) == pathKey(inner) || !pathBelow(pathKey(inner), pathKey(outer)).isEmpty())
        return true;
    // Only where the names differ in case alone are the folders listed.
    const QString folded = pathKey(outer).toCaseFolded();
    const QString innerFolded = pathKey(inner).toCaseFolded();
    if (folded == innerFolded || !pathBelow(innerFolded, folded).isEmpty()) {
        const QString listedOuter = listedSpelling(outer);
        const QString listedInner = listedSpelling(inner);
        if (listedOuter == listedInner || !pathBelow(listedInner, listedOuter).isEmpty())
            return true;
    }
    FileIdentity top;
    if (!fileIdentity(outer, true, top))
        return false;
    QString folder = withoutTrailingDelimiter(inner);
    // Bounded, whatever a platform's root looks like.
    for (int depth = 0; depth < 4096; ++depth) {
        FileIdentity here;
        if (fileIdentity(folder, true, here) && here.sameFile(top))
            return true;
        const QString parent = folderOfPath(folder);
        if (parent.isEmpty() || parent == folder)
            break;
        folder = parent;
    }
    return false;
}

// Why nothing may be gone below the vanished sourcePath of the given folder: the deepest folder of
// its path that still stands is empty and on another disk than its parent (a disk not mounted).
// That folder, or empty.
QString emptyMountAbove(const QString& sourcePath, const QString& givenFolder)
{
    QString folder = folderOfPath(sourcePath);
    while (!pathBelow(folder, givenFolder).isEmpty()) {
        std::error_code error;
        const auto type = fs::symlink_status(toFilesystemPath(folder), error).type();
        if (type == fs::file_type::directory) {
            FileIdentity self;
            FileIdentity parent;
            if (isEmptyFolder(folder) && fileIdentity(folder, false, self) &&
                fileIdentity(folderOfPath(folder), true, parent) && self.device != parent.device)
                return folder;
            return {};
        }
        folder = folderOfPath(folder);
    }
    return {};
}

// copyFolderKey of the first part of relative paths, made once per name in a run: a library's
// thousands of paths share a few.
class TopFolderKeys
{
public:
    const QString& of(const QString& relative)
    {
        const QString top = relative.section(u'/', 0, 0);
        auto key = FKeys.find(top);
        if (key == FKeys.end())
            key = FKeys.insert(top, copyFolderKey(top));
        return *key;
    }

private:
    QHash<QString, QString> FKeys;
};

// The MP3s of this copy, made with settings key, in the folders of DEST that no source folder of
// this run's names (a library folder since renamed), by the audio MD5 they record. Only looked at
// when a run has something to encode.
QMultiHash<QString, std::pair<QString, Mp3Mark>> retiredMp3s(const MirrorSettings& settings,
                                                             const QString& copyId, const QString& key,
                                                             const MirrorState& state)
{
    QSet<QString> copyFolders;
    for (const QString& folder : settings.sourceFolders)
        copyFolders.insert(copyFolderKey(folder));
    QMultiHash<QString, std::pair<QString, Mp3Mark>> found;
    std::error_code error;
    for (auto top = fs::directory_iterator(toFilesystemPath(settings.destination), error);
         !error && top != fs::directory_iterator(); top.increment(error)) {
        const QString name = fromFilesystemPath(top->path().filename());
        std::error_code typeError;
        if (name.startsWith(u'.') || top->is_symlink(typeError) || !top->is_directory(typeError) ||
            copyFolders.contains(copyFolderKey(joinPath(settings.destination, name))))
            continue;
        std::error_code walkError;
        for (auto entry = fs::recursive_directory_iterator(
                 top->path(), fs::directory_options::skip_permission_denied, walkError);
             !walkError && entry != fs::recursive_directory_iterator(); entry.increment(walkError)) {
            const QString path = withSlashDelimiters(fromFilesystemPath(entry->path()));
            if (!entry->is_regular_file(typeError) || entry->is_symlink(typeError) ||
                !path.endsWith(Mp3Extension, Qt::CaseInsensitive))
                continue;
            FileIdentity identity;
            fileIdentity(path, false, identity);
            const auto known = state.mp3s.constFind(path);
            const Mp3Mark mark = known != state.mp3s.cend() && known->identity == identityKey(identity)
                                     ? known->mark
                                     : readMp3Mark(path);
            if (mark.copy == copyId && mark.path == pathBelow(path, settings.destination) &&
                mark.settings == key && !mark.audioMd5.isEmpty())
                found.insert(mark.audioMd5, {path, mark});
        }
    }
    return found;
}

} // namespace

MirrorPlan planMirror(const MirrorSettings& settings)
{
    TopFolderKeys topKeys;
    MirrorPlan plan;
    const CopyIdentity copyIdentity = readCopyIdentity(settings.destination);
    if (!copyIdentity.refusal.isEmpty()) {
        plan.refusal = copyIdentity.refusal;
        return plan;
    }
    plan.copyId = copyIdentity.id;
    const QString destination = resolved(settings.destination);
    QHash<QString, QString> folderOf; // name -> the given folder
    for (const QString& folder : settings.sourceFolders) {
        const QString name = copyFolderKey(folder);
        std::error_code error;
        const auto type = fs::status(toFilesystemPath(folder), error).type();
        if (type != fs::file_type::directory) {
            plan.refusal = type == fs::file_type::not_found
                               ? tr("the source folder %1 is missing (is its disk mounted?)").arg(folder)
                               : tr("%1 is not a folder").arg(folder);
            return plan;
        }
        const QString source = resolved(folder);
        if (holds(source, destination) || holds(destination, source)) {
            plan.refusal = tr("the copy would go into the source folder %1, or hold it").arg(folder);
            return plan;
        }
        if (name.isEmpty() || folderOf.contains(name)) {
            plan.refusal =
                tr("two source folders are named \"%1\"; their copies would share a folder").arg(name);
            return plan;
        }
        folderOf.insert(name, folder);
    }

    // Named as a batch names them, ignoring case as FAT does: the same names on every run.
    const GatheredSources gathered = gatherSources(settings.sourceFolders, true, settings.formats);
    BatchSettings batch;
    batch.output = {false, settings.destination};
    batch.existing = ExistingOutput::Overwrite;
    batch.names = settings.names;
    const QList<ConversionRequest> named = planConversions(gathered.sources, batch);
    plan.playlists = gathered.playlists;
    plan.sourcesUnreadable = !gathered.unreadable.isEmpty();
    QList<Source> sources;
    QSet<QString> present;
    QHash<QString, int> perName;
    for (qsizetype i = 0; i < gathered.sources.size(); ++i) {
        const GatheredSource& found = gathered.sources[i];
        // Paths in the copy are compared as strings: one spelling of the delimiters for all of them.
        const Source source{found.path, found.relativeFolder + u'/' + ExtractFileName(found.path),
                            withSlashDelimiters(named[i].destination)};
        ++perName[topKeys.of(found.relativeFolder)];
        present.insert(source.relative);
        sources.append(source);
    }
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it)
        if (perName.value(it.key()) == 0) {
            plan.refusal =
                tr("the source folder %1 holds no %2 file (is its disk mounted?)")
                    .arg(it.value(),
                         settings.formats == SourceFormats::Flac ? tr("FLAC") : tr("FLAC, WAV or AIFF"));
            return plan;
        }

    MirrorFacts facts;
    facts.copyId = plan.copyId;
    facts.destination = settings.destination;
    facts.settingsKey = mirrorSettingsKey(settings);
    facts.tagForm = tagForm(settings.tagging) + mirrorLoudnessForm(settings.loudness);
    facts.unreadable = gathered.unreadable;

    // What DEST holds below each folder's name. Links are not followed. What the last run read of
    // a file that is unchanged since is not read again.
    plan.state = readMirrorState(settings.destination, plan.copyId, plan.warnings);
    const MirrorState& state = plan.state;
    QStringList artFolders;
    QSet<QString> abandoned;
    QSet<QString> emptyUnmarked; // empty MP3s that record nothing: maybe a stopped run's reservation
    for (auto it = folderOf.cbegin(); it != folderOf.cend(); ++it) {
        std::error_code error;
        // The copy's folder as the batch names it: the given folder's own name, in its own case.
        const QString copyFolder = ExtractFileName(QDir::cleanPath(absoluteFilePath(it.value())));
        const auto root = toFilesystemPath(joinPath(settings.destination, copyFolder));
        for (auto entry =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (!entry->is_regular_file(error) || entry->is_symlink(error))
                continue;
            const QString path = withSlashDelimiters(fromFilesystemPath(entry->path()));
            const QString name = ExtractFileName(path);
            if (isTemporaryOutputName(entry->path().filename())) {
                abandoned.insert(folderOfPath(path));
                continue;
            }
            if (name == ArtRecordName) {
                artFolders.append(folderOfPath(path));
                continue;
            }
            if (!name.endsWith(Mp3Extension, Qt::CaseInsensitive)) {
                if (isPlaylistFileName(name))
                    plan.playlistsInCopy.append(path);
                continue;
            }
            Mp3Fact found;
            FileIdentity identity;
            fileIdentity(path, false, identity);
            found.identity = identityKey(identity);
            const auto known = state.mp3s.constFind(path);
            found.mark = known != state.mp3s.cend() && known->identity == found.identity ? known->mark
                                                                                         : readMp3Mark(path);
            found.ours = !plan.copyId.isEmpty() && found.mark.copy == plan.copyId &&
                         found.mark.path == pathBelow(path, settings.destination) &&
                         isPathBelow(found.mark.source) && folderOf.contains(topKeys.of(found.mark.source));
            if (!found.ours && identity.size == 0 && found.mark.copy.isEmpty())
                emptyUnmarked.insert(path);
            if (found.ours)
                found.sourcePath = joinPath(folderOf.value(topKeys.of(found.mark.source)),
                                            found.mark.source.section(u'/', 1));
            facts.mp3s.insert(path, found);
        }
    }
    // DEST's own temporary files: its identity, state and notes are written through them.
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(settings.destination), error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        if (isTemporaryOutputName(entry->path().filename()))
            abandoned.insert(settings.destination);
    plan.abandonedFolders = QStringList(abandoned.cbegin(), abandoned.cend());
    // An empty, unmarked MP3 in a folder where a killed run left its scratch files may be the
    // name that run reserved: its cleanup, before anything is written there, removes it if the
    // run's record proves it, and otherwise the new MP3 does not take the name (it is never
    // replaced).
    QSet<QString> reservations;
    for (const QString& path : std::as_const(emptyUnmarked))
        if (abandoned.contains(folderOfPath(path))) {
            reservations.insert(path);
            facts.mp3s.remove(path);
        }
    plan.emptiedFolders = readFolderNote(settings.destination, EmptiedNoteName, plan.copyId, plan.warnings);
    if (settings.loudness.replayGain)
        plan.unfinishedAlbums =
            readFolderNote(settings.destination, AlbumNoteName, plan.copyId, plan.warnings);

    // What can be said of the sources that the copy's MP3s name and the scan did not find.
    for (auto it = facts.mp3s.begin(); it != facts.mp3s.end(); ++it) {
        if (!it->ours || present.contains(it->mark.source))
            continue;
        const bool belowUnreadable = std::any_of(gathered.unreadable.cbegin(), gathered.unreadable.cend(),
                                                 [&](const UnreadableFolder& folder) {
                                                     return !pathBelow(it->sourcePath, folder.path).isEmpty();
                                                 });
        if (belowUnreadable)
            it->source = Mp3Fact::Source::BelowUnreadable;
        // A WAV or AIFF file under --only-flac is no longer a source of the copy, as if deleted.
        else if (!isAdmissibleFileName(it->sourcePath, settings.formats))
            it->source = Mp3Fact::Source::Gone;
        else if (!provablyGone(it->sourcePath))
            it->source = Mp3Fact::Source::NotProvablyGone;
        else if (const QString mount =
                     emptyMountAbove(it->sourcePath, folderOf.value(topKeys.of(it->mark.source)));
                 !mount.isEmpty()) {
            it->source = Mp3Fact::Source::OnEmptyMount;
            it->mount = mount;
        } else
            it->source = Mp3Fact::Source::Gone;
    }

    // Each source's metadata and, where a decision needs it, its audio's MD5: stored; without one,
    // trusted from its MP3's marks while the file is unchanged, and otherwise decoded.
    for (const Source& source : sources) {
        SourceFact fact;
        fact.path = source.path;
        fact.relative = source.relative;
        fact.mp3 = source.mp3;
        FileIdentity sourceIdentity;
        if (fileIdentity(source.path, true, sourceIdentity))
            fact.identity = identityKey(sourceIdentity);
        const auto known = state.sources.constFind(source.path);
        fact.facts =
            known != state.sources.cend() && !fact.identity.isEmpty() && known->identity == fact.identity
                ? known->facts
                : readSourceFacts(source.path);
        const auto found = facts.mp3s.constFind(source.mp3);
        const bool stands = found != facts.mp3s.cend();
        if (!stands)
            fact.atName = reservations.contains(source.mp3) ? Standing::Reservation : standingAt(source.mp3);
        // Only where the decision goes on to compare or match the audio.
        const bool wanted = fact.facts.readable() && (stands ? found->ours
                                                             : fact.atName == Standing::Nothing ||
                                                                   fact.atName == Standing::Reservation ||
                                                                   fact.atName == Standing::Regular);
        fact.audioMd5 = fact.facts.storedMd5;
        if (wanted && fact.audioMd5.isEmpty() && stands && found->mark.sourceStat == fact.facts.stat)
            fact.audioMd5 = found->mark.audioMd5;
        if (wanted && fact.audioMd5.isEmpty())
            fact.audioMd5 = decodeAudioMd5(source.path, fact.decodeProblem);
        facts.sources.append(fact);
    }

    MirrorDecision decision = decideMirror(facts);
    if (decision.wantsRetired) {
        facts.retired = retiredMp3s(settings, plan.copyId, facts.settingsKey, state);
        decision = decideMirror(facts);
    }

    // Without --copy-art the pictures of folders still mirrored stay as they are; those of folders
    // whose FLAC files are all gone go with them either way.
    QHash<QString, QString> mirroredFolders; // DEST folder -> source folder
    for (const Source& source : sources)
        mirroredFolders.insert(folderOfPath(source.mp3), folderOfPath(source.path));
    planArt(ArtCopy{plan.copyId, settings.destination, settings.tagging.coverSize}, mirroredFolders,
            artFolders, settings.copyArt, decision.removals, decision.changes, plan.warnings);

    plan.items = decision.removals + decision.changes + decision.encodings;
    return plan;
}
