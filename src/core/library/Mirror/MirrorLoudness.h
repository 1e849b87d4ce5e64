#pragma once

// The ReplayGain tags of a kept-in-step copy. Each MP3 keeps its own measurement (MeasurementFrame):
// an encoding measures its audio in its decode pass, and a re-tag or a move carries the
// measurement over. The albums that a run changes (a file of their folder converted, re-tagged,
// moved or removed) are gated again over their files' kept measurements. The MP3s an album's
// encodings make wait for the last of them, and get the album's figures before they are
// published (BatchRunner::holdTags); after the batch, each other MP3 of a changed album whose
// ReplayGain frames are no longer right is re-tagged, without decoding its source. Only an MP3
// that keeps no measurement yet (made before ReplayGain was asked for) has its source decoded,
// once, without an encoder.

#include "audio/Loudness/StoredLoudness.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "library/Mirror/Mirror.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

struct LoudnessRetag
{
    MirrorItem item; // the MP3 (target) and its source, with its marks
    bool done = false;
    QString reason; // why not
};

// The source folders whose albums items change (a file of the folder made, re-tagged, moved to or
// from it, or removed), and those of the DEST folders pending; an album is the files of one folder
// with one album tag.
QSet<QString> albumFoldersOf(const QList<MirrorItem>& items, const QStringList& pending);

// The changed albums of one run, with their sources' ReplayGain tags and album names read once.
class MirrorAlbums
{
public:
    // items: the plan's items, which outlive this object; pending: the DEST folders a stopped run
    // left to bring in step (MirrorPlan::unfinishedAlbums).
    MirrorAlbums(const QList<MirrorItem>& items, const MirrorSettings& settings, const QString& copyId,
                 const QStringList& pending);

    // The source's own figures, for its encoding (none for a source of no changed album).
    ReplayGainFigures sourceFigures(const QString& source) const;

    // The groups (indexes into encodings, the items the batch encodes in its order) whose MP3s
    // wait for their album's figures: the encodings of one album, when it has no more than
    // MaxHeldAlbumFiles files (a larger one is re-tagged after the batch).
    QList<QList<int>> holdEncodings(const QList<MirrorItem>& encodings);
    // Once every encoding of group ended (results in its order): the album's figures, gated over
    // their measurements and those the album's other MP3s keep, for the encoded MP3s' tags. None
    // when the album cannot be measured whole (tag() then says why). From any thread; groups at
    // once.
    ReplayGainFigures completeGroup(int group, const QList<ConversionResult>& results);

    // After the batch, with the audio library open: brings the MP3s of each changed album in step
    // and returns those re-tagged (or that could not be). An album whose figures cannot be made is
    // left as it is, with a line "folder: why" in warnings, and its DEST folders go to unfinished.
    // An MP3 is re-tagged only while it is still the copy's (isStillOurs).
    QList<LoudnessRetag> tag(QSet<QString>& unfinished, QStringList& warnings);

private:
    struct Member
    {
        const MirrorItem* item = nullptr;
        SourceLoudness source;
        QMap<QString, QString> frames; // the MP3's TXXX frames, once read
        bool framesRead = false;
        StoredLoudness stored; // as the MP3 keeps it
        bool measured = false; // stored is known
        bool decoded = false;  // measured from its source
    };
    struct Album
    {
        std::vector<Member> members;
        bool named = false;         // an album (tagged), not a file on its own
        bool sourceFigures = false; // every source has the album's figures, which count
    };

    // member's measurement: given by its encoding, kept by its MP3, or measured now. False, with
    // the reason, when none of them can be had.
    bool measure(Member& member, QString& reason) const;
    static void readFrames(Member& member);
    // Every file of album measured, and its figures gated over them all (none for a file of no
    // album, or when nothing passed the gate). False, with the reason, when a file cannot be.
    bool measureAlbum(Album& album, std::optional<Loudness>& together, QString& reason) const;

    const MirrorSettings& FSettings;
    QString FCopyId;
    std::vector<Album> FAlbums;
    QHash<QString, std::pair<int, int>> FPlaceOf;          // source -> album, member
    std::vector<std::pair<int, std::vector<int>>> FGroups; // album, and its members held
};
