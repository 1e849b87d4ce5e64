#pragma once

#include <QString>

// The tooltip of a list item: its whole name and its folder, each on a line of its own, and,
// for a failed item, the reason on the lines after them. Every part is shown as plain text,
// whatever markup a file name seems to hold, and a line is never wrapped inside a name.
QString itemToolTip(const QString& name, const QString& location, const QString& reason = QString());
