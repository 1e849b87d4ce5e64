#pragma once

#include <cstdio>

// The column count of the terminal that Stream writes to, as the terminal reports it; 0 when
// Stream is no terminal or reports no size. One implementation per platform.
int queryTerminalColumns(std::FILE* stream);
