#include "ImageResource.h"

#include <QDirIterator>
#include <QString>

// Bitmaps rendered from the drawing at build time (images/NAME-SIZE.png), where Qt has no SVG
// engine: the icon picks the nearest size for each screen scale.
QIcon imageResource(QLatin1StringView name)
{
    QIcon icon;
    const QString prefix = name + u'-';
    QDirIterator files(QStringLiteral(":/images"), {prefix + QStringLiteral("*.png")}, QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        const int size = QStringView(file).sliced(file.lastIndexOf(u'-') + 1).chopped(4).toInt();
        icon.addFile(file, QSize(size, size));
    }
    return icon;
}
