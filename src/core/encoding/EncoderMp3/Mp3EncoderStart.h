#pragma once

// The MP3 encoder in this process: LAME's library behind the encoder add-on's interface. The
// handle it returns is an encoder handle like BASS_Encode_Start's: BASS_Encode_IsActive, _Stop,
// _StopSoon and _SetExitNotify take it (or the stream's handle), and freeing the stream finishes
// the file and reports how it ended.

#include "encoding/EncoderAddOn/bassenc.h"
#include "encoding/Sonvale.LAME/EncoderSettings.h"

// Encodes every block pulled from stream into output, an open read-write file descriptor (on
// Windows a C runtime descriptor) that stays open until the stream is freed; the MP3 is written
// from its start, never through a name. settings go to LAME's library as the `lame` program sets
// them for the options they stand for ("-V 5", "-b 320 -q 0", "--abr 160"), and the MP3 equals
// the program's byte for byte: the same frames, and at the end the same LAME/Info frame written
// over the first frame. The encoder is freed with the stream (BASS_ENCODE_AUTOFREE).
//
// Settings LAME refuses do not fail the start: the encoder ends at once, as the program would,
// with exit code 1 and LAME's reason as its last error line. So does a write that fails (a full
// disk): the file is never reported whole. Returns 0 with BASS_ERROR_ILLPARAM for an output below
// 0, BASS_ERROR_HANDLE for an unknown stream, BASS_ERROR_ALREADY when the stream has an encoder,
// BASS_ERROR_MEM when there is no memory for it.
HENCODE startMp3Encoder(DWORD stream, const EncoderSettings& settings, int output);
