#pragma once

#include "conversion/Conversion/ConversionJob.h"
#include "conversion/FileAdmission/SourceGathering.h"

#include <QList>
#include <QString>

// Where the MP3 files of a batch go: next to each source, or into one other folder (below which a
// source's relative folder is rebuilt).
struct OutputChoice
{
    bool sameFolder = true;
    QString folder;
};

// Whether names are fitted to the disk they go to (quenby-cli). Without fit a name the disk
// refuses fails its file (the window).
struct NameRules
{
    bool fit = false;
    // Fit every name as FAT and Windows would need it, whatever the disk takes, for a copy that
    // goes to a stick or a phone later. Otherwise each output folder's disk is asked which
    // characters it refuses, once per folder and character.
    bool portable = false;
    QString replacement = QStringLiteral("_");
};

struct BatchSettings
{
    OutputChoice output;
    ExistingOutput existing = ExistingOutput::Number;
    EncoderSettings encoder{}; // VBR quality 5 by default (the window)
    EncoderEngine engine{};    // the `lame` program by default (the window)
    bool fullResolution{};     // the source's own depth to the encoder (quenby-cli); 16 bits if not
    Mp3TagOptions tagging{};   // what the MP3s' tags carry; nothing by default (the window)
    int jobs = 1;              // conversions at once; files start in list order
    // With Number, a numbered name passes over the names that other sources of the batch want, so
    // that which number a file gets does not depend on which file ends first (quenby-cli). The
    // window numbers each file as it comes to it, one after another.
    bool numberPastWantedNames = false;
    NameRules names;
};

// The wanted name of source's MP3 file: source with the extension ".mp3" in its own folder, or
// its name with that extension in the other folder (below its relative folder there). A lossy
// file (isLossyAudioFileName), copied as it is, keeps its own name and extension.
QString wantedDestination(const GatheredSource& source, const OutputChoice& output);

// Where a file that goes with the sources (a playlist) lands in the output under its own name: in
// the place its relative folder gives it, below folders named as the MP3s' folders are, its name
// fitted to the disk as an MP3's is when names.fit.
QString outputPathFor(const GatheredSource& file, const OutputChoice& output, const NameRules& names);

// The requests of one ordinary batch, one per source in order, each with its wanted name; a lossy
// file's is a copy (ConversionRequest::copyAsIs), which never replaces a file: Overwrite is Skip
// for it. The copies are named with the MP3s, so a copied "x.mp3" and the MP3 of "x.flac" before
// it in sources are numbered apart as two MP3s would be. Names
// are compared ignoring case, as FAT sticks and Windows compare them: when several sources of the
// batch want one name, the first keeps it. With Skip and Overwrite each later one is given the
// first numbered form that no source of the batch wants ("x (2).mp3"), so that the batch never
// replaces, or skips because of, an MP3 it made itself; with Number the conversions number their
// names as they publish, which never replaces anything either (see numberPastWantedNames).
// With names.fit each name, and each folder name below the output folder, is first fitted to the
// disk (fitNameToDisk), request.renamedFrom keeps the name it would have had, names are compared
// as fitted, and a later source whose fitted name is taken is numbered in the plan whatever
// existing says, within the length the disk allows, so the names are the same on every run.
QList<ConversionRequest> planConversions(const QList<GatheredSource>& sources, const BatchSettings& settings);
