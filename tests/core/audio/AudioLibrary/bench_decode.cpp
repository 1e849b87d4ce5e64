// Times decoding a FLAC file through the audio library and its plug-in, pulled in the blocks a
// conversion uses. Not a test: a figure for comparing with the encoder's own run time.
//
// usage: bench_decode <plug-in path> [file.flac]
// Without a file it writes a 3-minute 44.1 kHz stereo 16-bit tone to a temporary folder first.

#include "TestAudio.h"
#include "audio/AudioLibrary/bass.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_decode <plug-in path> [file.flac]\n");
        return 2;
    }
    QTemporaryDir dir;
    QString path = args.size() > 2 ? args[2] : dir.filePath(QStringLiteral("bench.flac"));
    if (args.size() <= 2) {
        TestFlacOptions options;
        options.seconds = 180;
        if (!writeTestFlac(path, options))
            return 1;
    }
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    if (BASS_PluginLoad(args[1].utf16(), BASS_UNICODE) == 0) {
        std::fprintf(stderr, "cannot load the plug-in (error %d)\n", BASS_ErrorGetCode());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    // Processor time as well: on a shared machine the wall clock also counts other people's work.
    const std::clock_t cpuStart = std::clock();
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0,
                                                 BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE);
    if (stream == 0) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", qPrintable(path), BASS_ErrorGetCode());
        return 1;
    }
    std::vector<char> block(20000);
    QWORD bytes = 0;
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
        if (got == static_cast<DWORD>(-1))
            break;
        bytes += got;
    }
    const int decodeError = BASS_ChannelGetDecodeError(stream);
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(stream, &info);
    BASS_StreamFree(stream);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double audioSeconds = static_cast<double>(bytes) / (info.freq * info.chans * 2.0);
    std::printf(
        "decoded %.1f s of audio in %.3f s (%.0fx real time), %.3f s of processor time, decode error %d\n",
        audioSeconds, seconds, audioSeconds / seconds, cpuSeconds, decodeError);
    BASS_PluginFree(0);
    BASS_Free();
    return decodeError == BASS_OK ? 0 : 1;
}
