#pragma once

#include <QString>

// True when FileName matches one of the ";"-separated masks, tried from the first on. In a mask
// "*" matches any run of characters (also an empty one), "?" matches exactly one, the letters a-z
// match regardless of case and every other character matches only itself; a mask must cover the
// whole of FileName.
bool MatchesMaskList(const QString& fileName, const QString& masks);
