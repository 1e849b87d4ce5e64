#pragma once

#include <QString>

// Full path of the FLAC decoder plug-in for a program in ProgramFolder: next to the program (the
// build tree), else in the installed layout's library folder "../lib/quenby". Never the current
// folder.
QString flacPluginPath(const QString& programFolder);
