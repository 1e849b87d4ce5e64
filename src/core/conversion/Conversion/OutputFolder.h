#pragma once

#include "platform/Paths/Path.h"
#include "platform/Result/Result.h"

// Makes folder a folder, with its missing parents, unless it is one already. Fails when it cannot,
// with a reason naming the folder and the system's cause ("/music/out: Permission denied"). Shared
// by the window's output folder, the batch (the folders of a rebuilt tree) and quenby-cli.
Result<> createOutputFolder(const Path& folder);
