#pragma once

#include <QString>

class QLineEdit;

// Enables or disables Edit and gives it the matching background: the palette's text-entry colour
// when enabled, the button-face colour when disabled, so a disabled edit reads as unavailable.
void SetEditEnabled(QLineEdit* Edit, bool Enabled);

// Asks the desktop to show Folder in its file manager; the outcome is not examined.
void ExploreFolder(const QString& Folder);
