#pragma once

// Whether a file cut short was cut short by a full disk: only then does its reason blame the disk.

#include "platform/Paths/Path.h"

// True when the disk that holds folder has less room left than a few seconds of MP3 (1 MiB): what a
// full disk leaves free. False when it has more, or when its free space cannot be told.
bool isDiskFull(const Path& folder);
