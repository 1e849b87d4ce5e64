#include "ImageList.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

class TestImageList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyImageDrawsAtEachSize();
};

// A missing resource or a missing SVG icon engine gives null or empty icons; each image must
// really draw, at the list's 16 pixels and at twice that on high-density screens.
void TestImageList::everyImageDrawsAtEachSize()
{
    const QList<QIcon>& images = ImageList();
    QCOMPARE(images.size(), 7);
    QList<QImage> drawn;
    for (int index = 0; index < images.size(); ++index) {
        for (const int size : {16, 32}) {
            const QImage image = images[index].pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
            QVERIFY2(opaque > size * size / 8,
                     qPrintable(QStringLiteral("image %1 is nearly blank").arg(index)));
            if (size == 16)
                drawn.append(image);
        }
    }
    // Seven different pictures, not one repeated.
    for (int i = 0; i < drawn.size(); ++i)
        for (int j = i + 1; j < drawn.size(); ++j)
            QVERIFY(drawn[i] != drawn[j]);
}

QTEST_MAIN(TestImageList)
#include "TestImageList.moc"
