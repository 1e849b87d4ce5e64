// bench_cover_fit [SIDE] [MAX]: the time fitCover takes for a SIDE x SIDE JPEG cover (3000 by
// default) scaled to MAX pixels (500), averaged over ten runs; what one file's cover costs.

#include "tags/Covers/CoverFit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int side = arguments.value(1, QStringLiteral("3000")).toInt();
    const int maxSide = arguments.value(2, QStringLiteral("500")).toInt();
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb(x * 255 / side, y * 255 / side, (x ^ y) & 0xFF));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);

    constexpr int Runs = 10;
    QString problem;
    QElapsedTimer timer;
    timer.start();
    qsizetype size = 0;
    for (int i = 0; i < Runs; ++i)
        size = fitCover(jpeg, maxSide, problem).size();
    const double each = static_cast<double>(timer.elapsed()) / Runs;
    std::printf("%d px JPEG of %lld bytes -> %d px JPEG of %lld bytes: %.1f ms each%s\n", side,
                static_cast<long long>(jpeg.size()), maxSide, static_cast<long long>(size), each,
                problem.isEmpty() ? "" : " (failed)");
    return problem.isEmpty() ? 0 : 1;
}
