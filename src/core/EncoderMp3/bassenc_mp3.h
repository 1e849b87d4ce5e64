#pragma once

// The MP3 encoder in this process: LAME's library behind the encoder add-on's interface. The
// handle it returns is an encoder handle like BASS_Encode_Start's: BASS_Encode_IsActive, _Stop,
// _StopSoon and _SetExitNotify take it (or the stream's handle), and freeing the stream finishes
// the file and reports how it ended.

#include "bassenc.h"

// Encodes every block pulled from the stream handle into output, an open read-write file
// descriptor (on Windows a C runtime descriptor) that stays open until the stream is freed; the
// MP3 is written from its start, never through a name. options are the `lame` program's encoding
// options as lameEncodingOptions writes them ("-V 5", "-b 320 -q 0", "--abr 160") and mean what
// they mean to the program, whose MP3 this one equals byte for byte: the same frames, and at the
// end the same LAME/Info frame written over the first frame. flags must be BASS_ENCODE_AUTOFREE.
//
// Settings LAME refuses (an unknown option, a bitrate it does not have for the stream's rate) do
// not fail the start: the encoder ends at once, as the program would, with exit code 1 and the
// reason as its last error line. So does a write that fails (a full disk): the file is never
// reported whole. Returns 0 with BASS_ERROR_ILLPARAM for bad arguments, BASS_ERROR_HANDLE for an
// unknown stream, BASS_ERROR_ALREADY when the stream has an encoder.
HENCODE BASS_Encode_MP3_StartWithOutput(DWORD handle, const char* options, DWORD flags, int output);
