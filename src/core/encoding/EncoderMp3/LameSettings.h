#pragma once

#include "encoding/Sonvale.LAME/EncoderSettings.h"

#include <lame.h>

// Sets on flags what the `lame` program's option parser sets for the options that settings stand
// for ("-V 5", "-b 320 -q 0", "--abr 160"), together with the program's own defaults for a file
// written to disk (ReplayGain analysis on; ID3 tags only when written by hand).
void applyEncoderSettings(lame_t flags, const EncoderSettings& settings);
