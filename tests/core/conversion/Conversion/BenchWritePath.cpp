// bench-write-path: figures for the conversion's write path, for benchmarks (not a test).
//   bench-write-path convert SOURCE.flac FOLDER RUNS
//       converts SOURCE into FOLDER RUNS times (each MP3 removed afterwards) and prints the wall
//       time of each run;
//   bench-write-path publish FILE.mp3 FOLDER RUNS
//       RUNS times: writes FILE into a temporary output as the encoder would, then times what the
//       write path adds around the encoder (creating and locking the temporary file, taking it
//       back from the encoder, the flush, the check of LAME's byte count, the move to the final
//       name and the flush of the folder).

#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/ConversionJob.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/PluginLocation.h"
#include "conversion/Conversion/TemporaryOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int convertRuns(const QString& source, const QString& folder, int runs)
{
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr) ||
        BASS_PluginLoad(decoderPluginPath(QCoreApplication::applicationDirPath(), FlacPluginName).utf16(),
                        BASS_UNICODE) == 0) {
        std::fprintf(stderr, "cannot load the FLAC plug-in\n");
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        ConversionRequest request;
        request.source = source;
        request.destination = folder + QStringLiteral("/bench.mp3");
        const CancelRequest cancel;
        QElapsedTimer timer;
        timer.start();
        const ConversionResult result = convertFile(request, {}, cancel);
        const qint64 nanoseconds = timer.nsecsElapsed();
        if (!result.converted()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error.describe()));
            return 1;
        }
        QFile::remove(result.destination);
        std::printf("%.6f\n", double(nanoseconds) / 1e9);
    }
    BASS_Free();
    return 0;
}

int publishRuns(const QString& mp3, const QString& folder, int runs)
{
    QFile input(mp3);
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray content = input.readAll();
    const QString final = folder + QStringLiteral("/bench.mp3");
    qint64 total = 0;
    qint64 flushing = 0;
    qint64 publishing = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto created = createTemporaryOutput(Path(QFileInfo(folder).absoluteFilePath()));
        qint64 spent = timer.nsecsElapsed();
        if (!created)
            return 1;
        std::unique_ptr<TemporaryOutput> output = std::move(*created);
        {
            // The encoder's part, through the name it is given: not counted.
            QFile encoder(output->encoderPath().text());
            if (!encoder.open(QIODevice::WriteOnly) || encoder.write(content) != content.size())
                return 1;
        }
        timer.restart();
        output->handOver();
        Result<> done = output->takeBack();
        const qint64 flushStart = timer.nsecsElapsed();
        if (done)
            done = output->flush();
        const bool flushed = bool(done);
        flushing += timer.nsecsElapsed() - flushStart;
        QFile written;
        const bool whole =
            written.open(output->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) &&
            isWholeLameStream(written);
        written.close();
        const qint64 publishStart = timer.nsecsElapsed();
        const Result<Publication> publication =
            output->publish(Path(QFileInfo(final).absoluteFilePath()), false);
        const bool published = publication && publication->outcome == PublishOutcome::Published;
        if (!publication)
            done = publication.failure();
        publishing += timer.nsecsElapsed() - publishStart;
        output.reset();
        spent += timer.nsecsElapsed();
        if (!flushed || !whole || !published) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(done.reason()));
            return 1;
        }
        QFile::remove(final);
        total += spent;
        std::printf("%.6f\n", double(spent) / 1e9);
    }
    std::fprintf(stderr,
                 "mean %.3f ms, of which the flush %.3f ms and the move with the folder's flush %.3f ms\n",
                 double(total) / runs / 1e6, double(flushing) / runs / 1e6, double(publishing) / runs / 1e6);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.value(4).toInt();
    if (arguments.size() != 5 || runs <= 0) {
        std::fprintf(stderr, "usage: bench-write-path convert|publish FILE FOLDER RUNS\n");
        return 2;
    }
    if (arguments.at(1) == QLatin1String("convert"))
        return convertRuns(arguments.at(2), arguments.at(3), runs);
    if (arguments.at(1) == QLatin1String("publish"))
        return publishRuns(arguments.at(2), arguments.at(3), runs);
    return 2;
}
