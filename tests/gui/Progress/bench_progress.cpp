// bench_progress: what the progress window costs a conversion, and how fast Cancel stops one.
//
// 1. The same 3-minute 44.1 kHz stereo FLAC converted by the core ConvertFile without a callback,
//    and with ProgressCallback on a shown progress window (bar and label updates, taskbar, event
//    processing after every block), alternating, RUNS times each; ratio of the medians of the wall
//    time and of the processor time (this process and the encoder), and the time spent inside
//    the callback itself.
// 2. A whole batch of that file through the progress window (shown modally, closing on its timer)
//    against quenby-cli on the same file; ratio of the medians.
// 3. Cancel latency: a click on Cancel posted 0.3 s into a conversion, to ConvertFile's
//    return, RUNS times.
//
// Usage: bench_progress [RUNS]   (run it from the build's bin folder, where the plug-in and
// quenby-cli live; under xvfb-run for real X painting, or QT_QPA_PLATFORM=offscreen; under
// dbus-run-session for the launcher-entry signals)

#include "BatchTesting.h"
#include "ConversionJob.h"
#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TProgressForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

double seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Processor time used so far by this process and its finished children (the encoder), in
// seconds: less disturbed than wall time by other work on the machine.
double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Time spent inside the progress callback, summed over a conversion.
qint64 CallbackNanoseconds = 0;
int CallbackCalls = 0;

void TimedProgressCallback(std::int64_t Position, std::int64_t Size, bool& Cancel)
{
    QElapsedTimer timer;
    timer.start();
    ProgressCallback(Position, Size, Cancel);
    CallbackNanoseconds += timer.nsecsElapsed();
    ++CallbackCalls;
}

void print(const char* what, const QList<double>& times)
{
    QStringList shown;
    for (double t : times)
        shown.append(QString::number(t, 'f', 3));
    std::printf("%-34s median %.3f s  (%s)\n", what, median(times), qPrintable(shown.join(u' ')));
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home;
    UsePrivateConfiguration(home.path());
    QApplication app(argc, argv);
    // With a session bus, the batches also drive the launcher entry, as the program does.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("song.flac"));
    const QString output = work.filePath(QStringLiteral("song.mp3"));
    if (!MakeFlac(source, 180.0)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }

    TMainForm form; // opens the audio library and loads the FLAC plug-in
    MainForm = &form;
    form.show();

    // 1. The callback's cost.
    QList<double> plain;
    QList<double> withWindow;
    QList<double> inCallback;
    QList<double> plainCpu;
    QList<double> withWindowCpu;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        QElapsedTimer timer;
        double cpu = cpuSeconds();
        timer.start();
        ConvertFile(source, output, nullptr);
        plain.append(seconds(timer));
        plainCpu.append(cpuSeconds() - cpu);

        QFile::remove(output);
        TProgressForm progress(&form);
        ProgressForm = &progress;
        progress.show();
        // Its own batch (the list is empty) ends at once; the window stays up for the conversion.
        QCoreApplication::processEvents();
        progress.Timer->stop();
        CallbackNanoseconds = 0;
        CallbackCalls = 0;
        cpu = cpuSeconds();
        timer.start();
        ConvertFile(source, output, TimedProgressCallback);
        withWindow.append(seconds(timer));
        withWindowCpu.append(cpuSeconds() - cpu);
        inCallback.append(static_cast<double>(CallbackNanoseconds) / 1e9);
        ProgressForm = nullptr;
        // The window was shown without its batch; it is closed here, not by a run.
        progress.done(0);
    }
    print("core ConvertFile, no callback", plain);
    print("ConvertFile with the window", withWindow);
    std::printf("ratio %.4f (%+.2f %%)\n", median(withWindow) / median(plain),
                (median(withWindow) / median(plain) - 1) * 100);
    print("core ConvertFile, processor time", plainCpu);
    print("with the window, processor time", withWindowCpu);
    std::printf("ratio %.4f (%+.2f %%)\n", median(withWindowCpu) / median(plainCpu),
                (median(withWindowCpu) / median(plainCpu) - 1) * 100);
    print("time inside the callback", inCallback);
    std::printf("  %d calls, %.1f us a call, %.2f %% of the conversion\n\n", CallbackCalls,
                median(inCallback) / CallbackCalls * 1e6, median(inCallback) / median(withWindow) * 100);

    // 2. A whole batch in the window against the command-line tool.
    QList<double> batch;
    QList<double> cli;
    const QString cliProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/quenby-cli");
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        QProcess tool;
        QElapsedTimer timer;
        timer.start();
        tool.start(cliProgram, {source});
        tool.waitForFinished(-1);
        cli.append(seconds(timer));

        QFile::remove(output);
        ListFiles({source});
        TProgressForm progress(&form);
        ProgressForm = &progress;
        timer.start();
        progress.exec();
        batch.append(seconds(timer));
        ProgressForm = nullptr;
    }
    print("quenby-cli", cli);
    print("batch in the progress window", batch);
    std::printf("ratio %.4f (%+.2f %%)\n\n", median(batch) / median(cli),
                (median(batch) / median(cli) - 1) * 100);

    // 3. Cancel latency.
    QList<double> latency;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        TProgressForm progress(&form);
        ProgressForm = &progress;
        progress.show();
        QCoreApplication::processEvents();
        progress.Timer->stop();
        QElapsedTimer sinceClick;
        QTimer::singleShot(300, &progress, [&] {
            sinceClick.start();
            PostClick(progress.btnCancel);
        });
        ConvertFile(source, output, ProgressCallback);
        // A conversion that ended before the click was posted measures nothing.
        if (sinceClick.isValid())
            latency.append(seconds(sinceClick));
        ProgressForm = nullptr;
        progress.done(0);
    }
    print("Cancel click to ConvertFile return", latency);
    return 0;
}
