#pragma once

// What quenby-cli prints, as text in any language on every platform. One implementation per
// platform: on Windows a console gets UTF-16 through the console API (the ANSI code page of
// printf would turn names into "?"), anything else, and every stream on Linux, the UTF-8 bytes.

#include <cstdio>
#include <string_view>

// True when stream is an interactive terminal or console, where progress is redrawn in place.
bool isConsole(std::FILE* stream);

// Writes utf8 to stream, whatever the stream is.
void writeConsoleText(std::FILE* stream, std::string_view utf8);

// Returns to the start of the current line and clears it: "\r" and the erase-line sequence where
// it is understood (a POSIX terminal, a Windows console that takes virtual-terminal sequences),
// otherwise through the console API. On a stream that is no console the sequence is written.
void clearConsoleLine(std::FILE* stream);
