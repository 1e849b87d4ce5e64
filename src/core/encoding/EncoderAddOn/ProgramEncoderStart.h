#pragma once

// The encoder add-on's start of an encoder program by its argument vector: what
// BASS_Encode_StartWithOutput does with its command line once it is split, for a caller that has
// the arguments already.

#include "encoding/EncoderAddOn/bassenc.h"

#include <string>
#include <vector>

// Starts the program arguments[0] names on stream, with arguments (UTF-8) as its argument vector
// (EncoderProcess.h), and feeds it an AIFF header and then every block pulled from the stream, as
// BASS_Encode_StartWithOutput with BASS_ENCODE_AIFF | BASS_ENCODE_AUTOFREE does; output as there.
// Returns 0 with BASS_ERROR_FILEOPEN when the program is not found and BASS_ERROR_CREATE when it
// cannot be started (BASS_Encode_GetSystemError says why), BASS_ERROR_HANDLE for an unknown
// stream, BASS_ERROR_ALREADY when the stream has an encoder.
HENCODE startProgramEncoder(DWORD stream, const std::vector<std::string>& arguments, int output);
