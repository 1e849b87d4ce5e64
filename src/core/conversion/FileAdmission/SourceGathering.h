#pragma once

#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/ListedPaths.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One source file found (FLAC, or WAV or AIFF when those are taken). relativeFolder is where it goes in a
// copy of the folders given (the layout of "-r -o DEST"): its place below the folder that was given, starting
// with that folder's own name ("Music/Artist/Album"), or without it when the folder was given for its
// contents (givesFolderContents: "Artist/Album", empty for a file directly in it); empty for a file named
// directly and for every file when sub-folders are not walked. folder is the argument it was found
// through, as given; empty for a file named directly.
struct GatheredSource
{
    QString path;
    QString relativeFolder;
    QString folder{};
};

// A folder that was to be read and could not be, with the system's reason.
struct UnreadableFolder
{
    QString path;
    QString reason;
};

struct GatheredSources
{
    QList<GatheredSource> sources;
    QStringList ignored;                // arguments that named no source file
    QList<UnreadableFolder> unreadable; // folders that could not be read
    // The playlists (isPlaylistFileName) found beside the source files, and those named directly,
    // with their relative folders as the FLAC files have them; each once.
    QList<GatheredSource> playlists;
    // With SourceFormats::FlacWavAiff: the lossy audio files (isLossyAudioFileName), found as the
    // sources are and with their relative folders, which are copied as they are.
    QList<GatheredSource> copies;
};

// The one way paths become sources, for the window's list and quenby-cli alike: folders give the
// source files directly inside them in file-manager order (and, when recursive, those of their
// sub-folders too, each folder's files before its sub-folders, hidden folders and link loops
// skipped); only the names isAdmissibleFileName takes for formats are taken (and the lossy files
// as copies); a path that listed already
// holds, under any spelling, is not taken again, and every path taken is added to listed. folder names are
// carried as the system's bytes (NativePath.h). A folder that cannot be read is recorded, never dropped in
// silence.
class SourceGatherer
{
public:
    SourceGatherer(ListedPaths& listed, bool recursive, SourceFormats formats = SourceFormats::Flac);

    // A path from outside (an argument, a drop): a folder is read, anything else taken as a file.
    // True when it named at least one source file, whether taken now or already listed (a folder
    // read before counts as such): false means that it named nothing to convert.
    bool addPath(const QString& path);
    // path as a file, without looking whether it is a folder (the open-file dialog's choices).
    bool addFile(const QString& path);

    const GatheredSources& gathered() const { return FResult; }

private:
    bool take(const QString& file, const QString& relativeFolder);
    bool addFolder(const QString& folder, const QString& relativeFolder);

    ListedPaths& FListed;
    bool FRecursive;
    QString FFolderGiven; // the argument being read
    SourceFormats FFormats;
    QSet<QString> FVisited; // identities of the folders read
    GatheredSources FResult;
};

// Whether a folder given as folder stands for its contents, as rsync reads a source: one spelled
// with a trailing delimiter ("Music/", "Music/.", "Music//"; on Windows "Music\\" too, and a drive's
// root "C:\\") puts what it holds at the top of the copy, one without ("Music") puts it below the
// folder's own name. Only the spelling is looked at.
bool givesFolderContents(const QString& folder);
// path made absolute (absoluteFilePath) in a spelling that givesFolderContents reads as path does.
QString absoluteSourcePath(const QString& path);

// The files that arguments name, each taken once: also when two paths reach one file, by other
// spellings or through a link. Arguments that name no source file are listed as ignored; one that
// names only files taken already is not.
GatheredSources gatherSources(const QStringList& arguments, bool recursive,
                              SourceFormats formats = SourceFormats::Flac);
