#pragma once

// The encoder add-on: starts a command-line encoder on a stream and feeds it, through its
// standard input, an AIFF header followed by every block pulled from the stream.

#include "audio/AudioLibrary/bass.h"

using HENCODE = DWORD;

inline constexpr DWORD BASS_ENCODE_AIFF = 0x4000;      // write an AIFF header before the samples
inline constexpr DWORD BASS_ENCODE_AUTOFREE = 0x40000; // free the encoder with the stream

using ENCODEPROC = void(HENCODE handle, DWORD channel, const void* buffer, DWORD length, void* user);

// Splits cmdline by the Windows command-line rules, finds the program (the running program's own
// folder first, then the search path) and starts it with its standard input on a pipe. cmdline is
// UTF-16 (char16_t) with BASS_UNICODE, UTF-8 otherwise. proc must be null: the encoder writes its
// output itself. Returns 0 with BASS_ERROR_FILEOPEN when the program is not found, and
// BASS_ERROR_CREATE when it cannot be started. Requires BASS_ENCODE_AUTOFREE.
HENCODE BASS_Encode_Start(DWORD handle, const void* cmdline, DWORD flags, ENCODEPROC* proc, void* user);

// BASS_ACTIVE_PLAYING while the encoder of the stream (or the encoder handle) runs and takes
// input; BASS_ACTIVE_STOPPED once it has exited or closed its input.
DWORD BASS_Encode_IsActive(DWORD handle);

// Ends the encoder at once (the stream's or the encoder handle's): the encoder program is killed,
// also while the stream is being freed and waits for it,
// a block being fed to it is dropped within 100 ms, and BASS_Encode_IsActive reports
// BASS_ACTIVE_STOPPED. Safe to call from any thread, also while another thread is inside
// BASS_ChannelGetData for the stream; it never waits for the stream. The encoder stays attached
// until the stream is freed, which reaps it.
BOOL BASS_Encode_Stop(DWORD handle);

// Our addition: BASS_Encode_Start for an encoder that writes into a file that is already open as
// output (read-write), instead of one it opens by name: on Linux the encoder inherits output under
// its own number and the command line names it "/dev/fd/<output>", so that no name in a folder
// another user may write to is ever opened again. Windows ignores output (the command line names
// the file). -1 starts the encoder as BASS_Encode_Start does. startProgramEncoder
// (ProgramEncoderStart.h) does the same with the arguments themselves.
HENCODE BASS_Encode_StartWithOutput(DWORD handle, const void* cmdline, DWORD flags, int output);

// Our addition: the system's error number behind the calling thread's last failed
// BASS_Encode_Start (errno on Linux, GetLastError() on Windows): ENOENT for a program that was not
// found, EMFILE, E2BIG, EACCES... for one that could not be started; 0 when there is none.
int BASS_Encode_GetSystemError();

// Our addition: the encoder may finish what it was given, but freeing the stream waits for it at
// most a few hundred milliseconds more (then it ends as with BASS_Encode_Stop). Thread-safe, also
// while another thread frees the stream and waits for the encoder.
BOOL BASS_Encode_StopSoon(DWORD handle);

// How an encoder ended: known once it has exited, which freeing its stream waits for.
struct BASS_ENCODE_EXIT
{
    BOOL cleanExit;          // exited by itself with status 0, after its input was closed
    int exitCode;            // the exit status, or -1 when it was ended by a signal
    BOOL ignoredEnd;         // still ran a few seconds after it had read all its input: ended by us
    BOOL stoppedReading;     // left audio unread (exited or closed its input early, or stalled)
    char lastErrorLine[512]; // the last non-empty line it wrote to its error output (UTF-8)
};
using ENCODEEXITPROC = void(HENCODE handle, const BASS_ENCODE_EXIT* exit, void* user);

// Our addition: proc is called once, on the thread that frees the stream, after the encoder
// process has exited and been waited for.
BOOL BASS_Encode_SetExitNotify(HENCODE handle, ENCODEEXITPROC* proc, void* user);
