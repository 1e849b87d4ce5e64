// bench_progress: what the progress window costs a conversion, and how fast Cancel stops one.
//
// 1. The same 3-minute 44.1 kHz stereo FLAC converted by the core convertFile alone, as a batch in
//    the progress window (bars, labels, taskbar on every block, the window's event loop running),
//    and by quenby-cli, alternating, RUNS times each; ratios of the medians of the wall time and of
//    the processor time (this process and its finished children).
// 2. Cancel latency: a click on Cancel posted 0.3 s into a batch, to the batch's end, RUNS times.
//
// Usage: bench_progress [RUNS]   (run it from the build's bin folder, where the plug-in and
// quenby-cli live; under xvfb-run for real X painting, or QT_QPA_PLATFORM=offscreen; under
// dbus-run-session for the launcher-entry signals)

#include "BatchTesting.h"
#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "conversion/Batch/BatchRunner.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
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

void print(const char* what, const QList<double>& times)
{
    QStringList shown;
    for (double t : times)
        shown.append(QString::number(t, 'f', 3));
    std::printf("%-34s median %.3f s  (%s)\n", what, median(times), qPrintable(shown.join(u' ')));
}

void ratio(const QList<double>& times, const QList<double>& base)
{
    std::printf("ratio %.4f (%+.2f %%)\n", median(times) / median(base),
                (median(times) / median(base) - 1) * 100);
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir home;
    usePrivateConfiguration(home.path());
    QApplication app(argc, argv);
    // With a session bus, the batches also drive the launcher entry, as the program does.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("song.flac"));
    const QString output = work.filePath(QStringLiteral("song.mp3"));
    if (!makeFlac(source, 180.0)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }

    TMainForm form; // opens the audio library and loads the FLAC plug-in
    MainForm = &form;
    form.show();
    form.rbSameFolder->setChecked(true);

    // 1. The window's cost, and quenby-cli's.
    QList<double> plain, window, cli, plainCpu, windowCpu, cliCpu;
    const QString cliProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/quenby-cli");
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        QElapsedTimer timer;
        double cpu = cpuSeconds();
        timer.start();
        const CancelRequest noCancel;
        convertFile({.source = source, .destination = output}, {}, noCancel);
        plain.append(seconds(timer));
        plainCpu.append(cpuSeconds() - cpu);

        QFile::remove(output);
        listFiles({source});
        cpu = cpuSeconds();
        timer.start();
        form.convertListedFiles(QString());
        window.append(seconds(timer));
        windowCpu.append(cpuSeconds() - cpu);

        QFile::remove(output);
        QProcess tool;
        cpu = cpuSeconds();
        timer.start();
        tool.start(cliProgram, {QStringLiteral("--no-tags"), source});
        tool.waitForFinished(-1);
        cli.append(seconds(timer));
        cliCpu.append(cpuSeconds() - cpu);
    }
    print("core convertFile", plain);
    print("batch in the progress window", window);
    ratio(window, plain);
    print("quenby-cli", cli);
    ratio(cli, plain);
    print("core, processor time", plainCpu);
    print("window, processor time", windowCpu);
    ratio(windowCpu, plainCpu);
    print("quenby-cli, processor time", cliCpu);
    ratio(cliCpu, plainCpu);
    std::printf("\n");

    // 2. Cancel latency: from the click to the window closing, which includes up to one tick
    //    (100 ms) of the window's timer after the batch has ended.
    QList<double> latency;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        listFiles({source});
        QElapsedTimer sinceClick;
        QTimer::singleShot(300, &form, [&] {
            if (auto* progress = form.findChild<TProgressForm*>()) {
                sinceClick.start();
                postClick(progress->btnCancel);
            }
        });
        form.convertListedFiles(QString());
        // A batch that ended before the click was posted measures nothing.
        if (sinceClick.isValid())
            latency.append(seconds(sinceClick));
        form.lstFilesToConvert->clear();
    }
    print("Cancel click to the window closing", latency);
    return 0;
}
