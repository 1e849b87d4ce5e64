#pragma once

#include <QtGlobal>

class QString;

// The size of the file at path in bytes; 0 when there is none.
qint64 GetFileSizeByPath(const QString& path);
