#pragma once

#include <QString>

class QFontMetrics;

// The tooltip of a list item: its whole name and its folder, each on lines of its own, and, for a
// failed item, the reason on the lines after them. Every part is shown as plain text, whatever
// markup a file name seems to hold. No line is wider than widthLimit pixels in metrics' font, so
// that a deep folder still fits the screen: a part that is wider is broken, after a path delimiter
// or a space where one falls on the line, anywhere else (between characters) where none does.
QString itemToolTip(const QString& name, const QString& location, const QString& reason,
                    const QFontMetrics& metrics, int widthLimit);
