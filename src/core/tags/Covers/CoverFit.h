#pragma once

// Covers a device shows: car stereos and older players show a front cover only when it is a
// baseline JPEG of modest size, and fail on progressive JPEGs and on pictures of a thousand
// pixels and more.

#include <QByteArray>
#include <QString>

// The picture image, no larger than maxSide pixels on its longest side. A larger one is scaled
// down smoothly (its aspect kept, its orientation applied, transparency laid on white) and
// written as a baseline JPEG of quality 90; one that fits, and any with maxSide 0 or less, comes
// back byte for byte. One that cannot be read or written comes back byte for byte too, with
// problem saying why; otherwise problem is left as it is.
QByteArray fitCover(const QByteArray& image, int maxSide, QString& problem);
