#pragma once

#include <lame.h>

#include <string>

// Sets on flags what the `lame` program's option parser sets for options, the encoding options
// quenby writes ("-V 5", "-b 320 -q 0", "--abr 160"), together with the program's own defaults
// for a file written to disk (ReplayGain analysis on; ID3 tags only when written by hand).
// False, with the reason, for an option it does not know or one without its value.
bool applyLameOptions(lame_t flags, const std::string& options, std::string& reason);
