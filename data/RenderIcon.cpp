// Build tool: renders the program's SVG icon to a square PNG for icon themes that want bitmaps.
//
//   quenby_render_icon INPUT.svg SIZE OUTPUT.png

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = QCoreApplication::arguments().mid(1);
    bool SizeOk = false;
    // Args[1] is read only when exactly three arguments came. With another count Size is 0 and
    // SizeOk stays false, so the test below catches a wrong count, text and sizes under 1 alike.
    const int Size = Args.size() == 3 ? Args[1].toInt(&SizeOk) : 0;
    if (!SizeOk || Size <= 0) {
        std::fputs("usage: quenby_render_icon INPUT.svg SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    QSvgRenderer Renderer(Args[0]);
    if (!Renderer.isValid()) {
        std::fprintf(stderr, "quenby_render_icon: cannot read %s\n", qPrintable(Args[0]));
        return 1;
    }
    QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a non-square icon leaves bands at two sides
    // undrawn.
    Image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter Painter(&Image);
        Painter.setRenderHint(QPainter::Antialiasing);
        Renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        Renderer.render(&Painter);
    }
    if (!Image.save(Args[2], "PNG")) {
        std::fprintf(stderr, "quenby_render_icon: cannot write %s\n", qPrintable(Args[2]));
        return 1;
    }
    return 0;
}
