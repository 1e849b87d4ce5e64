#include "ImageResource.h"

#include <QString>

// The drawing itself: Qt's SVG icon engine renders it at any size.
QIcon imageResource(QLatin1StringView name)
{
    return QIcon(QStringLiteral(":/images/%1.svg").arg(name));
}
