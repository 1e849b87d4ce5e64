#pragma once

#include "CliOptions.h"

#include <QStringList>

#include <cstdint>

// quenby-cli --mirror: brings the MP3 copy below the output folder in step with the source folders
// (Mirror.h), printing one line per file that changes (or, with --dry-run, would change) and a
// closing summary. Returns the exit status.
int runMirror(const CliOptions& options);

// For "nothing to convert": a hint when a folder given without -r holds sub-folders (which -r or
// --mirror would search); empty otherwise.
QString subFolderHint(const QStringList& arguments);

// With --max-size: one line on standard error for each album left out, and the words the closing
// summary adds ("; albums left out (over 16 GiB): 2"; empty for none).
QString reportLeftOutAlbums(const QStringList& albums, std::int64_t maxSize);
