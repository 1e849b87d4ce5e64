// make-test-flac FILE SECONDS: writes a stereo 44.1 kHz 16-bit FLAC test tone, for benchmarks.

#include "TestAudio.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const double seconds = arguments.value(2).toDouble(&ok);
    if (arguments.size() != 3 || !ok || seconds <= 0) {
        std::fprintf(stderr, "usage: make-test-flac FILE SECONDS\n");
        return 2;
    }
    return writeTestFlac(arguments.at(1), {.seconds = seconds}) ? 0 : 1;
}
