#pragma once

#include <QString>

// Makes folder a folder, with its missing parents, unless it is one already. False when it cannot,
// with reason naming the folder and the system's cause ("/music/out: Permission denied"). Shared by
// the window's output folder, the batch (the folders of a rebuilt tree) and quenby-cli.
bool createOutputFolder(const QString& folder, QString& reason);
