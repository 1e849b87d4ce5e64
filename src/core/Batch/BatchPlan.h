#pragma once

#include "ConversionJob.h"
#include "SourceGathering.h"

#include <QList>
#include <QString>

// Where the MP3 files of a batch go: next to each source, or into one other folder (below which a
// source's relative folder is rebuilt).
struct OutputChoice
{
    bool sameFolder = true;
    QString folder;
};

struct BatchSettings
{
    OutputChoice output;
    ExistingOutput existing = ExistingOutput::Number;
    EncoderSettings encoder{}; // VBR quality 5 by default (the window)
    Mp3TagOptions tagging{};   // what the MP3s' tags carry; nothing by default (the window)
    int jobs = 1;              // conversions at once; files start in list order
    // With Number, a numbered name passes over the names that other sources of the batch want, so
    // that which number a file gets does not depend on which file ends first (quenby-cli). The
    // window numbers each file as it comes to it, one after another.
    bool numberPastWantedNames = false;
};

// The wanted name of source's MP3 file: source with the extension ".mp3" in its own folder, or
// its name with that extension in the other folder (below its relative folder there).
QString wantedDestination(const GatheredSource& source, const OutputChoice& output);

// The requests of one ordinary batch, one per source in order, each with its wanted name. Names
// are compared ignoring case, as FAT sticks and Windows compare them: when several sources of the
// batch want one name, the first keeps it. With Skip and Overwrite each later one is given the
// first numbered form that no source of the batch wants ("x (2).mp3"), so that the batch never
// replaces, or skips because of, an MP3 it made itself; with Number the conversions number their
// names as they publish, which never replaces anything either (see numberPastWantedNames).
QList<ConversionRequest> planConversions(const QList<GatheredSource>& sources, const BatchSettings& settings);
