#include "CommandLine.h"
#include "MarkerMutex.h"
#include "TMainForm.h"
#include "platform/Paths/NativePath.h"
#include "platform/ShutdownSignals/ShutdownSignals.h"
#include "platform/ThreadExit/ThreadExit.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    prepareThreadExit();
    // "--help" and "--version" are answered before anything else, without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    switch (parseCommandLine(arguments).request) {
    case CommandLine::Request::Help:
        std::fputs(
            commandLineHelp(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()).toLocal8Bit().constData(),
            stdout);
        return 0;
    case CommandLine::Request::Version:
        std::puts("Quenby " QUENBY_PRODUCT_VERSION);
        return 0;
    case CommandLine::Request::Window:
        break;
    }

    // Held for the whole process; whether another instance holds the name is never asked.
    const MarkerMutex marker(QStringLiteral("QuenbyMutexName"));
    QApplication application(argc, argv);
    // The desktop entry the launcher's progress is addressed to.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    // Outlives the window, so that a second signal during the shutdown still ends the process.
    ShutdownSignals shutdownSignals;
    // Destroyed before the application object, so the settings are saved on the way out. Its files
    // are named by the system's bytes, which QCoreApplication::arguments() would not keep.
    TMainForm form(programArguments(argc, argv));
    QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &form,
                     &TMainForm::closeForShutdown);
    form.show();
    return application.exec();
}
