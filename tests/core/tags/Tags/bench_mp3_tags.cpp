// bench_mp3_tags FLAC MP3 [RUNS]: times writing the FLAC file's tags and pictures into copies of an
// untagged MP3, as a conversion does (through a descriptor), and prints the median per file. Not a
// test: run by hand on a quiet machine.

#include "tags/Tags/Mp3Tags.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_mp3_tags FLAC MP3 [RUNS]\n");
        return 2;
    }
    const int runs = arguments.size() > 3 ? arguments.at(3).toInt() : 20;
    const QString copy = arguments.at(2) + QStringLiteral(".bench");
    Mp3TagOptions options;
    options.sourceTags = true;
    options.pictures = true;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(copy);
        if (!QFile::copy(arguments.at(2), copy))
            return 1;
        const int fd = ::open(QFile::encodeName(copy).constData(), O_RDWR | O_CLOEXEC);
        // As after an encoder: the audio is on the disk; what the tag adds is timed, and its own
        // flush, which the conversion does once for audio and tag together, is not.
        ::fsync(fd);
        QStringList warnings;
        QElapsedTimer clock;
        clock.start();
        const Result<> tagged = writeMp3Tags(fd, Path(arguments.at(1)), options, warnings);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        ::close(fd);
        if (!tagged) {
            std::fprintf(stderr, "%s\n", qPrintable(tagged.reason()));
            return 1;
        }
    }
    QFile::remove(copy);
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.2f ms, fastest %.2f ms over %d runs\n", qPrintable(arguments.at(2)),
                times[times.size() / 2], times.front(), runs);
    return 0;
}
