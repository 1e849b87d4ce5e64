#include "library/Mirror/Mirror.h"

#include "conversion/Batch/BatchPlan.h"
#include "conversion/Batch/SizeBudget.h"
#include "conversion/Conversion/FileSize.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "conversion/FileAdmission/SourceSummary.h"
#include "library/Mirror/MirrorArt.h"
#include "library/Mirror/MirrorAudioCopies.h"
#include "library/Mirror/MirrorCopyRecord.h"
#include "library/Mirror/MirrorDecision.h"
#include "library/Mirror/MirrorFileSystem.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorFolders.h"
#include "library/Mirror/MirrorLayout.h"
#include "library/Mirror/MirrorMarks.h"
#include "library/Mirror/MirrorState.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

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

// Calls visit with each regular file (links not followed) that is root or lies below it, "/"
// between the parts of its path.
template <typename Visit> void visitFiles(const fs::path& root, Visit visit)
{
    std::error_code error;
    if (fs::symlink_status(root, error).type() == fs::file_type::regular) {
        visit(withSlashDelimiters(fromFilesystemPath(root)), root);
        return;
    }
    for (auto entry =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError) && !entry->is_symlink(typeError))
            visit(withSlashDelimiters(fromFilesystemPath(entry->path())), entry->path());
    }
}

// The entries at the top of DEST that are neither hidden (the copy's own records, a trash folder)
// nor links.
QList<fs::path> visibleEntriesOf(const QString& destination)
{
    QList<fs::path> entries;
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(destination), error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        if (!fromFilesystemPath(entry->path().filename()).startsWith(u'.') && !entry->is_symlink(typeError))
            entries.append(entry->path());
    }
    return entries;
}

// The MP3s of this copy, made with settings key, in the folders (and files) of DEST's top that no
// source folder of this run names (a library folder since renamed, or once mirrored for its
// contents), by the audio MD5 they record. Only looked at when a run that scans only the folders
// named has something to encode.
QMultiHash<QString, std::pair<QString, Mp3Mark>> retiredMp3s(const MirrorSettings& settings,
                                                             const QString& copyId, const QString& key,
                                                             const MirrorState& state)
{
    QSet<QString> copyFolders;
    for (const QString& folder : settings.sourceFolders)
        copyFolders.insert(copyFolderKey(folder));
    QMultiHash<QString, std::pair<QString, Mp3Mark>> found;
    for (const fs::path& top : visibleEntriesOf(settings.destination)) {
        if (copyFolders.contains(copyFolderKey(fromFilesystemPath(top))))
            continue;
        visitFiles(top, [&](const QString& path, const fs::path&) {
            if (!path.endsWith(Mp3Extension, Qt::CaseInsensitive))
                return;
            FileIdentity identity;
            fileIdentity(path, false, identity);
            const auto known = state.mp3s.constFind(path);
            const Mp3Mark mark = known != state.mp3s.cend() && known->identity == identityKey(identity)
                                     ? known->mark
                                     : readMp3Mark(path);
            if (mark.copy == copyId && mark.path == pathBelow(path, settings.destination) &&
                mark.settings == key && !mark.audioMd5.isEmpty())
                found.insert(mark.audioMd5, {path, mark});
        });
    }
    return found;
}

// A source's metadata, read for the selection or the size budget before its facts are wanted:
// read once, and taken for its facts.
struct Reading
{
    SourceFacts facts;
    SourceSummary summary;
};

// Takes out of sources those that the selection, then the size budget, leave out; their relative
// paths. overBudget gets the albums that do not fit. A source's metadata is read only when a tag
// condition or an estimate needs it.
// The lossy files copied as they are (copies) are taken by the selection's folder patterns (they
// have no Vorbis comments for its tag conditions), and weigh their own size in the budget.
QSet<QString> leaveOut(const MirrorSettings& settings, QList<Source>& sources, QList<Source>& copies,
                       QHash<QString, Reading>& readings, QStringList& overBudget)
{
    const auto summaryOf = [&](const QString& path) -> const SourceSummary& {
        auto it = readings.find(path);
        if (it == readings.end()) {
            Reading reading;
            reading.facts = readSourceFacts(path, &reading.summary);
            it = readings.insert(path, reading);
        }
        return it->summary;
    };
    QSet<QString> leftOut;
    sources.removeIf([&](const Source& source) {
        const bool taken = settings.selection.takes(source.relative.section(u'/', 1),
                                                    [&] { return summaryOf(source.path).tags; });
        if (!taken)
            leftOut.insert(source.relative);
        return !taken;
    });
    copies.removeIf([&](const Source& copy) {
        const bool taken =
            settings.selection.takes(copy.relative.section(u'/', 1), [] { return SelectionTags(); });
        if (!taken)
            leftOut.insert(copy.relative);
        return !taken;
    });
    if (settings.maxSize <= 0)
        return leftOut;
    QList<BudgetedFile> files;
    for (const Source& source : sources) {
        // An MP3 that stands at the name is what the file takes now (an empty one is a stopped
        // run's reservation).
        std::int64_t bytes = GetFileSizeByPath(source.mp3);
        if (bytes == 0)
            bytes = estimatedMp3Size(summaryOf(source.path), settings.encoder, settings.tagging);
        files.append({folderOfPath(source.path), bytes});
    }
    for (const Source& copy : copies)
        files.append({folderOfPath(copy.path), GetFileSizeByPath(copy.path)});
    overBudget = albumsOverBudget(files, settings.maxSize);
    const QSet<QString> over(overBudget.cbegin(), overBudget.cend());
    const auto overBudgetFile = [&](const Source& source) {
        const bool out = over.contains(folderOfPath(source.path));
        if (out)
            leftOut.insert(source.relative);
        return out;
    };
    sources.removeIf(overBudgetFile);
    copies.removeIf(overBudgetFile);
    return leftOut;
}

} // namespace

MirrorPlan planMirror(const MirrorSettings& settings)
{
    MirrorPlan plan;
    const CopyIdentity copyIdentity = readCopyIdentity(settings.destination);
    if (!copyIdentity.refusal.isEmpty()) {
        plan.refusal = copyIdentity.refusal;
        return plan;
    }
    plan.copyId = copyIdentity.id;
    const QString destination = resolved(settings.destination);
    CopyLayout layout;
    const QString namesClash = layout.takeFolders(settings.sourceFolders);
    for (const QString& folder : settings.sourceFolders) {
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
    }
    if (!namesClash.isEmpty()) {
        plan.refusal = namesClash;
        return plan;
    }

    // Named as a batch names them, ignoring case as FAT does: the same names on every run.
    const GatheredSources gathered = gatherSources(settings.sourceFolders, true, settings.formats);
    BatchSettings batch;
    batch.output = {false, settings.destination};
    batch.existing = ExistingOutput::Overwrite;
    batch.names = settings.names;
    // The lossy files' copies after the sources: a copied "x.mp3" beside "x.flac" is the one numbered.
    const QList<GatheredSource> everything = gathered.sources + gathered.copies;
    const QList<ConversionRequest> named = planConversions(everything, batch);
    plan.playlists = gathered.playlists;
    plan.sourcesUnreadable = !gathered.unreadable.isEmpty();
    QList<Source> sources;
    QList<Source> copies;
    QSet<QString> present;
    QList<int> perFolder(settings.sourceFolders.size(), 0);
    for (qsizetype i = 0; i < everything.size(); ++i) {
        const GatheredSource& found = everything[i];
        // Paths in the copy are compared as strings: one spelling of the delimiters for all of them.
        const QString name = ExtractFileName(found.path);
        const Source source{found.path,
                            found.relativeFolder.isEmpty() ? name : found.relativeFolder + u'/' + name,
                            withSlashDelimiters(named[i].destination)};
        if (const qsizetype folder = layout.folderOf(found); folder >= 0)
            ++perFolder[folder];
        (i < gathered.sources.size() ? sources : copies).append(source);
    }
    // Whatever the selection leaves out, a folder without source files may be a disk not mounted.
    for (qsizetype i = 0; i < perFolder.size(); ++i)
        if (perFolder[i] == 0) {
            plan.refusal =
                tr("the source folder %1 holds no %2 file (is its disk mounted?)")
                    .arg(settings.sourceFolders[i], settings.formats == SourceFormats::Flac
                                                        ? tr("FLAC")
                                                        : tr("FLAC, WAV, AIFF, MP3, AAC, Ogg or Opus"));
            return plan;
        }
    if (const QString clash = layout.takeSources(everything); !clash.isEmpty()) {
        plan.refusal = clash;
        return plan;
    }
    QHash<QString, Reading> readings; // by the source's path
    const QSet<QString> leftOut = leaveOut(settings, sources, copies, readings, plan.leftOutForSize);
    for (const Source& source : sources)
        present.insert(source.relative);

    MirrorFacts facts;
    facts.copyId = plan.copyId;
    facts.destination = settings.destination;
    facts.settingsKey = mirrorSettingsKey(settings);
    facts.tagForm = tagForm(settings.tagging) + mirrorLoudnessForm(settings.loudness);
    facts.unreadable = gathered.unreadable;

    // What DEST holds where the folders' copies lie. Links are not followed. What the last run read of
    // a file that is unchanged since is not read again.
    plan.state = readMirrorState(settings.destination, plan.copyId, plan.warnings);
    const MirrorState& state = plan.state;
    QStringList recordFolders;
    QSet<QString> abandoned;
    QSet<QString> emptyUnmarked; // empty MP3s that record nothing: maybe a stopped run's reservation
    // A folder mirrored for its contents has DEST's top: all of it is scanned, once.
    QList<fs::path> roots;
    if (layout.anyContents())
        roots = visibleEntriesOf(settings.destination);
    else
        for (const QString& folder : settings.sourceFolders)
            // The copy's folder as the batch names it: the given folder's own name, in its own case.
            roots.append(toFilesystemPath(
                joinPath(settings.destination, ExtractFileName(QDir::cleanPath(absoluteFilePath(folder))))));
    const auto scan = [&](const QString& path, const fs::path& entry) {
        const QString name = ExtractFileName(path);
        if (isTemporaryOutputName(entry.filename())) {
            abandoned.insert(folderOfPath(path));
            return;
        }
        if (isCopyRecordName(name)) {
            recordFolders.append(folderOfPath(path));
            return;
        }
        if (!name.endsWith(Mp3Extension, Qt::CaseInsensitive)) {
            if (isPlaylistFileName(name))
                plan.playlistsInCopy.append(path);
            return;
        }
        Mp3Fact found;
        FileIdentity identity;
        fileIdentity(path, false, identity);
        found.identity = identityKey(identity);
        const auto known = state.mp3s.constFind(path);
        found.mark =
            known != state.mp3s.cend() && known->identity == found.identity ? known->mark : readMp3Mark(path);
        const qsizetype owner = !plan.copyId.isEmpty() && found.mark.copy == plan.copyId &&
                                        found.mark.path == pathBelow(path, settings.destination) &&
                                        isPathBelow(found.mark.source)
                                    ? layout.ownerOf(found.mark.source)
                                    : -1;
        found.ours = owner >= 0;
        if (!found.ours && identity.size == 0 && found.mark.copy.isEmpty())
            emptyUnmarked.insert(path);
        if (found.ours) {
            found.sourcePath = layout.sourcePath(found.mark.source, owner);
            found.folder = settings.sourceFolders[owner];
        }
        facts.mp3s.insert(path, found);
    };
    for (const fs::path& root : std::as_const(roots))
        visitFiles(root, scan);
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

    // What can be said of a source that the copy's files name and the scan did not find (relative:
    // its path in the layout; sourcePath, below folder, the file).
    const auto judgeUnseen = [&](const QString& relative, const QString& sourcePath, const QString& folder,
                                 QString& mount) {
        if (leftOut.contains(relative))
            return Mp3Fact::Source::LeftOut;
        const bool belowUnreadable = std::any_of(gathered.unreadable.cbegin(), gathered.unreadable.cend(),
                                                 [&](const UnreadableFolder& unreadable) {
                                                     return !pathBelow(sourcePath, unreadable.path).isEmpty();
                                                 });
        if (belowUnreadable)
            return Mp3Fact::Source::BelowUnreadable;
        // A WAV, AIFF or lossy file under --only-flac is no longer a source of the copy, as if deleted.
        const bool copied = settings.formats != SourceFormats::Flac && isLossyAudioFileName(sourcePath);
        if (!copied && !isAdmissibleFileName(sourcePath, settings.formats))
            return Mp3Fact::Source::Gone;
        if (!provablyGone(sourcePath))
            return Mp3Fact::Source::NotProvablyGone;
        mount = emptyMountAbove(sourcePath, folder);
        return mount.isEmpty() ? Mp3Fact::Source::Gone : Mp3Fact::Source::OnEmptyMount;
    };
    for (auto it = facts.mp3s.begin(); it != facts.mp3s.end(); ++it)
        if (it->ours && !present.contains(it->mark.source))
            it->source = judgeUnseen(it->mark.source, it->sourcePath, it->folder, it->mount);

    // Each source's metadata and, where a decision needs it, its audio's MD5: stored; without one,
    // trusted from its MP3's marks while the file is unchanged, and otherwise decoded. The folder
    // pictures are read again on every run, once per folder: a picture's change leaves the FLAC
    // files as they were.
    QHash<QString, QString> folderCovers; // by the FLAC files' folder
    for (const Source& source : sources) {
        SourceFact fact;
        fact.path = source.path;
        fact.relative = source.relative;
        fact.mp3 = source.mp3;
        FileIdentity sourceIdentity;
        if (fileIdentity(source.path, true, sourceIdentity))
            fact.identity = identityKey(sourceIdentity);
        const auto known = state.sources.constFind(source.path);
        const auto reading = readings.constFind(source.path);
        if (reading != readings.cend())
            fact.facts = reading->facts;
        else
            fact.facts =
                known != state.sources.cend() && !fact.identity.isEmpty() && known->identity == fact.identity
                    ? known->facts
                    : readSourceFacts(source.path);
        if (fact.facts.readable() && settings.tagging.pictures && !fact.facts.frontCover) {
            const QString folder = folderOfPath(source.path);
            auto cover = folderCovers.constFind(folder);
            if (cover == folderCovers.cend())
                cover = folderCovers.insert(folder,
                                            folderCoverFormFor(source.path, fact.facts, settings.tagging));
            fact.folderCover = *cover;
        }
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

    // A scan of all of DEST found every MP3 of the copy: none of them lies outside it.
    if (layout.anyContents())
        facts.retired.emplace();
    MirrorDecision decision = decideMirror(facts);
    if (decision.wantsRetired) {
        facts.retired = retiredMp3s(settings, plan.copyId, facts.settingsKey, state);
        decision = decideMirror(facts);
    }

    // Without --copy-art the pictures of folders still mirrored stay as they are; those of folders
    // whose audio files are all gone go with them either way.
    QHash<QString, QString> mirroredFolders; // DEST folder -> source folder
    for (const QList<Source>* files : {&sources, &copies})
        for (const Source& source : *files)
            mirroredFolders.insert(folderOfPath(source.mp3), folderOfPath(source.path));
    planArt(
        ArtCopy{plan.copyId, settings.destination, settings.tagging.coverSize, settings.tagging.covers.get()},
        mirroredFolders, recordFolders, settings.copyArt, decision.removals, decision.changes, plan.warnings);

    // A recorded copy whose original is not seen goes only when that one is gone, as an MP3 does.
    QList<AudioCopyWanted> wantedCopies;
    QSet<QString> copiesPresent;
    for (const Source& copy : std::as_const(copies)) {
        wantedCopies.append({copy.path, copy.relative, copy.mp3});
        copiesPresent.insert(copy.relative);
    }
    const auto copyGone = [&](const QString& relative) {
        if (copiesPresent.contains(relative))
            return false;
        const qsizetype owner = layout.ownerOf(relative);
        if (owner < 0)
            return false;
        QString mount;
        const Mp3Fact::Source source =
            judgeUnseen(relative, layout.sourcePath(relative, owner), settings.sourceFolders[owner], mount);
        return source == Mp3Fact::Source::Gone || source == Mp3Fact::Source::LeftOut;
    };
    planAudioCopies(plan.copyId, settings.destination, wantedCopies, recordFolders, copyGone,
                    decision.removals, decision.changes, plan.warnings);

    plan.items = decision.removals + decision.changes + decision.encodings;
    return plan;
}
