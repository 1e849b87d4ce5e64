#pragma once

// The ReplayGain tags of a kept-in-step copy. Each MP3 keeps its own measurement (MeasurementFrame):
// an encoding measures its audio in its decode pass, and a re-tag or a move carries the
// measurement over. After a run's items are applied, the albums that changed (a file of their
// folder converted, re-tagged, moved or removed) are gated again over their files' kept
// measurements, and each of their MP3s whose ReplayGain frames are no longer right is re-tagged,
// without decoding its source. Only an MP3 that keeps no measurement yet (made before ReplayGain
// was asked for) has its source decoded, once, without an encoder.

#include "Mirror.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct LoudnessRetag
{
    MirrorItem item; // the MP3 (target) and its source, with its marks
    bool done = false;
    QString reason; // why not
};

// items: the plan's items, applied. Returns the MP3s re-tagged (or that could not be); an album
// whose figures cannot be made is left as it is, with a line "folder: why" in warnings. An MP3 is
// re-tagged only while it is still the copy's (isStillOurs). Besides the albums that items
// changed, those in the DEST folders pending (a stopped run's) are brought in step; the DEST
// folders of the albums that could not be go to unfinished. The audio library must be open.
// The source folders whose albums items change (a file of the folder made, re-tagged, moved to or
// from it, or removed), and those of the DEST folders pending; an album is the files of one folder
// with one album tag.
QSet<QString> albumFoldersOf(const QList<MirrorItem>& items, const QStringList& pending);

QList<LoudnessRetag> tagMirrorLoudness(const QList<MirrorItem>& items, const MirrorSettings& settings,
                                       const QString& copyId, const QStringList& pending,
                                       QSet<QString>& unfinished, QStringList& warnings);
