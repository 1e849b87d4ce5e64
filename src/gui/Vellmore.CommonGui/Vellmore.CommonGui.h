#pragma once

#include <QString>

class QLineEdit;
class QUrl;
class QWidget;

// Enables or disables Edit and gives it the matching background: the palette's text-entry colour
// when enabled, the button-face colour when disabled, so a disabled edit reads as unavailable.
void SetEditEnabled(QLineEdit* edit, bool enabled);

// Asks the desktop to open Url with its default handler: a local file or folder given as a file
// URL, or a web link. When the desktop reports that nothing opens it, a warning over Parent (the
// active window when none is given) names Target, the path or link as the user knows it, so the
// request never fails without a word. Returns whether the desktop took the request.
bool OpenWithDesktop(const QUrl& url, const QString& target, QWidget* parent = nullptr);

// Asks the desktop to show Folder in its file manager, with OpenWithDesktop's warning.
bool ExploreFolder(const QString& folder, QWidget* parent = nullptr);
