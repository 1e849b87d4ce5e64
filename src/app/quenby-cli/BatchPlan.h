#pragma once

#include <QString>
#include <QStringList>

// The files a command line names, gathered by the same rules as the window's list: folders are
// scanned without recursion and without hidden entries, only "*.flac" names are taken, and a path
// named twice is taken once.
struct BatchPlan
{
    QStringList sources;
    QStringList ignored; // arguments that named no FLAC file
};

BatchPlan GatherSources(const QStringList& arguments);

// Where the MP3 for Source goes: next to it, or into OutputFolder when that is not empty; a name
// already taken gets a number.
QString DestinationFor(const QString& Source, const QString& OutputFolder);
