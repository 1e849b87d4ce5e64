// Front covers fitted for devices: a large one becomes a baseline JPEG no larger than asked, with
// its aspect and orientation, transparency on white; one that fits or cannot be read stays as it
// is, byte for byte.

#include "tags/Covers/CoverFit.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

namespace {

// An image of the given size in format ("jpeg", "png"), a progressive JPEG when asked.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? data : QByteArray();
}

QImage gradient(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
    return image;
}

// Whether a JPEG's frame is baseline (SOF0) rather than progressive (SOF2): the first start of
// frame marker after the header segments.
QByteArray startOfFrame(const QByteArray& jpeg)
{
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF)
            return {};
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC0 ? "baseline" : marker == 0xC2 ? "progressive" : "other";
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    }
    return {};
}

} // namespace

class TestCoverFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A large progressive JPEG and a large PNG with transparency both become baseline JPEGs of the
    // longest side asked for, their aspect kept.
    void largeCoversScaleDown_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("expected");
        const QByteArray progressive = encoded(gradient(3000, 2000), "jpeg", true);
        QCOMPARE(startOfFrame(progressive), QByteArray("progressive"));
        QTest::newRow("progressive JPEG") << progressive << 500 << QSize(500, 333);
        QTest::newRow("tall PNG") << encoded(gradient(600, 1200), "png") << 800 << QSize(400, 800);
    }
    void largeCoversScaleDown()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, maxSide);
        QFETCH(QSize, expected);
        QString problem;
        const QByteArray fitted = fitCover(image, maxSide, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(startOfFrame(fitted), QByteArray("baseline"));
        const QImage result = QImage::fromData(fitted, "jpeg");
        QCOMPARE(result.size(), expected);
        // Smooth scaling of the gradient: the middle keeps its colour.
        const QRgb middle = result.pixel(expected.width() / 2, expected.height() / 2);
        QVERIFY2(qAbs(qRed(middle) - 128) < 12 && qAbs(qGreen(middle) - 128) < 12,
                 qPrintable(QString::number(middle, 16)));
    }

    // What JPEG cannot hold is settled before: see-through shows white, and an EXIF orientation is
    // applied, since the JPEG written carries none.
    void transparencyAndOrientation()
    {
        QImage clear(1200, 1200, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QString problem;
        const QImage white = QImage::fromData(fitCover(encoded(clear, "png"), 300, problem), "jpeg");
        QVERIFY(problem.isEmpty());
        QCOMPARE(white.size(), QSize(300, 300));
        QVERIFY(qRed(white.pixel(150, 150)) > 250 && qBlue(white.pixel(150, 150)) > 250);

        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(gradient(1600, 800)));
        buffer.close();
        const QImage rotated = QImage::fromData(fitCover(data, 400, problem), "jpeg");
        QVERIFY(problem.isEmpty());
        QCOMPARE(rotated.size(), QSize(200, 400));
    }

    // A cover that fits, or any with no size asked, or one that is no picture Qt reads, comes back
    // byte for byte; only the unreadable one says why.
    void keptByteForByte_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<bool>("problem");
        QTest::newRow("small PNG") << encoded(gradient(300, 200), "png") << 500 << false;
        QTest::newRow("exactly the size") << encoded(gradient(500, 100), "jpeg", true) << 500 << false;
        QTest::newRow("no size asked") << encoded(gradient(3000, 100), "png") << 0 << false;
        QTest::newRow("damaged JPEG") << QByteArray("\xFF\xD8\xFF\xE0 not really", 15) << 500 << true;
    }
    void keptByteForByte()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, maxSide);
        QFETCH(bool, problem);
        QString why;
        QCOMPARE(fitCover(image, maxSide, why), image);
        QCOMPARE(!why.isEmpty(), problem);
    }
};

QTEST_GUILESS_MAIN(TestCoverFit)
#include "TestCoverFit.moc"
