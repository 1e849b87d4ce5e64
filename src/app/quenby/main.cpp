#include "MarkerMutex.h"
#include "TMainForm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Held for the whole process; whether another instance holds the name is never asked.
    const MarkerMutex marker(QStringLiteral("QuenbyMutexName"));
    QApplication application(argc, argv);
    // The desktop entry the launcher's progress is addressed to.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    // Destroyed before the application object, so the settings are saved on the way out.
    TMainForm form;
    form.show();
    return application.exec();
}
