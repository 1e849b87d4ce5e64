#pragma once

#include <QByteArray>
#include <QString>

// Faults the real encoder cannot be made to show are played by a stand-in: a shell script named
// like the encoder, written into Folder, with Folder put first on the search path in front of
// SearchPath. Returns false when the script cannot be written.
bool installStandInEncoder(const QString& folder, const QByteArray& script, const QByteArray& searchPath);
