#include "tags/Covers/CoverFit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace {

QString translate(const char* text)
{
    return QCoreApplication::translate("CoverFit", text);
}

} // namespace

QByteArray fitCover(const QByteArray& image, int maxSide, QString& problem)
{
    if (maxSide <= 0)
        return image;
    QBuffer input;
    input.setData(image);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The size from the header alone: a cover that fits is never decoded.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) <= maxSide)
        return image;
    reader.setAutoTransform(true); // the JPEG written has no EXIF orientation to apply later
    // A JPEG is decoded at a half, a quarter or an eighth of its size where that still holds the
    // size asked for (its decoder scales as it goes): a 3000-pixel cover then takes 2 MB of
    // pixels, not 36 MB, and a fraction of the time.
    if (size.isValid() && reader.format() == "jpeg") {
        int factor = 1;
        while (factor < 8 && std::max(size.width(), size.height()) / (factor * 2) >= maxSide)
            factor *= 2;
        if (factor > 1)
            reader.setScaledSize(size / factor);
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        problem = translate("the picture cannot be read (%1)").arg(reader.errorString());
        return image;
    }
    // One the header gave no size for may fit after all.
    if (!size.isValid() && std::max(picture.width(), picture.height()) <= maxSide)
        return image;

    const QImage scaled =
        picture.scaled(QSize(maxSide, maxSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what was see-through shows white, as on a page.
    QImage opaque(scaled.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, scaled);
    }

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(opaque)) {
        problem = translate("the smaller picture cannot be written (%1)").arg(writer.errorString());
        return image;
    }
    return jpeg;
}
