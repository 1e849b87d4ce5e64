#pragma once

#include <QString>

class QWidget;

// Asks the desktop to open a link or a file name with its default handler (the browser for a
// web link); when nothing opens it, a warning over Parent names it.
void OpenURL(const QString& text, QWidget* parent = nullptr);
