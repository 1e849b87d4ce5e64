#pragma once

#include <cstdint>

// Called after every decoded block with the decoded position and length in bytes; setting
// Cancel stops the conversion.
using TProgressProc = void (*)(std::int64_t Position, std::int64_t Size, bool& Cancel);
