// Times dropping a folder of 1,000, 10,000 and 50,000 FLAC files on the main window, which adds
// them through AddPath, and removing them all again. Not a test: run it by hand, for example
//   QT_QPA_PLATFORM=offscreen build/bin/bench_addfiles

#include "MainWindowTesting.h"
#include "TMainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QTemporaryDir root;
    usePrivateConfiguration(root.path());
    QApplication application(argc, argv);

    for (const int count : {1000, 10000, 50000}) {
        const QString folder = root.filePath(QStringLiteral("files-%1").arg(count));
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QFile file(QStringLiteral("%1/track %2.flac").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }

        TMainForm form;
        form.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        dropPaths(&form, form.lstFilesToConvert->mapTo(&form, form.lstFilesToConvert->rect().center()),
                  {folder});
        const qint64 added = timer.elapsed();
        QApplication::processEvents(); // the list lays out and paints its rows
        const qint64 shown = timer.elapsed();
        const int listed = form.lstFilesToConvert->topLevelItemCount();

        form.lstFilesToConvert->selectAll();
        timer.restart();
        form.btnRemove->click();
        const qint64 removed = timer.elapsed();
        std::printf("%6d files: added in %5lld ms, listed and painted in %5lld ms (%d items), all removed in "
                    "%5lld ms\n",
                    count, static_cast<long long>(added), static_cast<long long>(shown), listed,
                    static_cast<long long>(removed));
    }
    return 0;
}
