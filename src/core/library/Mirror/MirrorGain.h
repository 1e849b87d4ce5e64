#pragma once

// --apply-gain in a kept-in-step copy: the gain each MP3's samples are scaled by is planned by
// album before anything is encoded, as a plain run plans it (LoudnessPlan.h: the source's own
// figures or measured ones, held back by the measured true peak). An MP3 records the gain it was
// made with (MarkAppliedGain); it is encoded again only when its gain would change by more than
// GainStep, so that a track added to an album does not encode the whole album again. Without a
// gain to apply, the MP3s made with one are encoded again without it.

#include "library/Mirror/MirrorPlan.h"

#include <QStringList>

// dB: a change of loudness this small is not heard, and no gain kept within it clips (the album's
// true peak only rises when a track is added, which lowers the album's gain).
inline constexpr double GainStep = 0.5;

// Measures what the plan's gains need (jobs files at once; the audio library must be open), sets
// the gain of each encoding and turns into encodings the MP3s whose gain moves by more than
// GainStep: an unchanged or re-tagged one is encoded again instead, a moved one is moved and then
// encoded again. A file too short or silent to measure gets no gain, with a line in warnings.
void planAppliedGain(MirrorPlan& plan, const MirrorSettings& settings, int jobs, QStringList& warnings);
