/*
 * Carries out the playlist part of a run and turns each outcome into terminal lines and counts.
 * copyPlaylists works out the target name, refuses one already taken in this run, and passes
 * either that refusal or copyPlaylist's result to reportPlaylist, which adds to the caller's
 * tally. playlistSummary reads the same tally, so it belongs after all the copying.
 */
#include "PlaylistRun.h"

#include "TerminalOutput.h"
#include "TerminalText.h"
#include "conversion/Conversion/FileNaming.h"

#include <QSet>

void reportPlaylist(const PlaylistResult& result, bool mirror, bool dryRun, PlaylistTally& tally)
{
    const QString source = escapeForTerminal(result.source);
    const QString target = escapeForTerminal(result.target);
    QString line;
    switch (result.outcome) {
    case PlaylistOutcome::Written:
        ++tally.written;
        // Both names go into one arg call: chained calls would replace a "%2" that is part of the
        // source's name.
        line = QStringLiteral("%1: %2 -> %3")
                   .arg(dryRun ? QStringLiteral("write") : QStringLiteral("written"), source, target);
        break;
    case PlaylistOutcome::Unchanged:
        if (!mirror)
            line = QStringLiteral("up to date: %1").arg(source);
        break;
    case PlaylistOutcome::Kept:
        // Only the mirror counts this as failed; a plain run leaves the tally alone, so a kept
        // file does not change its exit status.
        if (mirror) {
            ++tally.failed;
            line = QStringLiteral("failed: %1: %2").arg(source, escapeForTerminal(result.reason));
        } else {
            line = QStringLiteral("skipped: %1").arg(source);
        }
        break;
    case PlaylistOutcome::Failed:
        ++tally.failed;
        // A failure that has no source playlist is named by its target.
        line = QStringLiteral("failed: %1: %2")
                   .arg(result.source.isEmpty() ? target : source, escapeForTerminal(result.reason));
        break;
    case PlaylistOutcome::Removed:
        ++tally.removed;
        line = QStringLiteral("%1: %2").arg(dryRun ? QStringLiteral("remove") : QStringLiteral("removed"),
                                            target);
        break;
    }
    // Empty for an unchanged playlist in a mirror run, whose warnings are still printed below.
    if (!line.isEmpty())
        writeLine(stdout, line);
    if (result.outcome == PlaylistOutcome::Kept && !mirror)
        writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(source, escapeForTerminal(result.reason)));
    for (const QString& warning : result.warnings)
        writeLine(stderr, QStringLiteral("quenby-cli: %1: %2").arg(source, escapeForTerminal(warning)));
}

void copyPlaylists(const QList<GatheredSource>& playlists, const PlaylistTargets& targets,
                   const PlaylistCopying& copying, PlaylistTally& tally)
{
    // Names that differ only in case are one on a FAT stick, as the MP3s' are: the first playlist
    // keeps it, and a later one never takes the earlier one's copy for its own.
    QSet<QString> taken;
    for (const GatheredSource& playlist : playlists) {
        const QString target = playlistTarget(playlist, copying);
        if (taken.contains(outputNameKey(target))) {
            reportPlaylist(
                {playlist.path,
                 target,
                 PlaylistOutcome::Kept,
                 QStringLiteral("another playlist of this run is written as %1; this one is not").arg(target),
                 {}},
                copying.mirror, copying.dryRun, tally);
            continue;
        }
        // Recorded before the copy and whatever its outcome, so a playlist that fails still holds
        // its name against later ones.
        taken.insert(outputNameKey(target));
        reportPlaylist(copyPlaylist(playlist, targets, copying), copying.mirror, copying.dryRun, tally);
    }
}

QString playlistSummary(const PlaylistTally& tally, bool mirror, qsizetype playlists)
{
    // Removals count even without playlists: 0 playlists and 2 removed give "; playlists: 0
    // written, 2 removed" in a mirror run.
    if (playlists == 0 && tally.removed == 0)
        return {};
    return mirror
               ? QStringLiteral("; playlists: %1 written, %2 removed").arg(tally.written).arg(tally.removed)
               : QStringLiteral("; playlists: %1 written").arg(tally.written);
}
