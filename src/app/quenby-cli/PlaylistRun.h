#pragma once

#include "library/Playlists/PlaylistCopies.h"

// What a run did with the playlists of its sources.
struct PlaylistTally
{
    int written = 0;
    int removed = 0;
    int failed = 0;
};

// The line on standard output for a playlist, and its warnings on standard error, counted in
// tally. In the kept-in-step copy (mirror) a file of the user's at the place fails the playlist,
// as it fails an MP3; a plain run skips it.
void reportPlaylist(const PlaylistResult& result, bool mirror, bool dryRun, PlaylistTally& tally);

// Copies each playlist (PlaylistCopies.h) and reports it.
void copyPlaylists(const QList<GatheredSource>& playlists, const PlaylistTargets& targets,
                   const PlaylistCopying& copying, PlaylistTally& tally);

// "; playlists: 2 written" for the closing line; empty when there were none.
QString playlistSummary(const PlaylistTally& tally, bool mirror, qsizetype playlists);
