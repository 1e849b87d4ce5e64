#pragma once

#include <QString>

// Asks the desktop to open a link or a file name with its default handler (the browser for a
// web link). Whether that worked is not reported.
void OpenURL(const QString& Text);
