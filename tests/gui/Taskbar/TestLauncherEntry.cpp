/*
 * Checks which launcher signals a run of progress calls puts on the bus. main starts a private
 * bus, then the application, then the test. The watcher subscribes before the progress object is
 * created, so no signal can slip by, and the recorded updates are compared in the order of the
 * calls.
 */
#include "CreateTaskbarProgress.h"
#include "LauncherEntryWatcher.h"
#include "PrivateSessionBus.h"

#include <QApplication>
#include <QTest>

// The launcher-entry progress as a launcher on the session bus sees it.
class TestLauncherEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progressAsFractionThenHidden()
    {
        LauncherEntryWatcher watcher;
        QVERIFY(watcher.isWatching());
        const std::unique_ptr<TaskbarProgress> taskbar = createTaskbarProgress(nullptr);
        QVERIFY(taskbar != nullptr);

        taskbar->setProgressValue(35, 100);
        taskbar->setProgressValue(35, 100);  // the launcher already shows it: not sent again
        taskbar->setProgressValue(104, 100); // sources that grew: shown as full
        taskbar->setProgressValue(120, 100);
        taskbar->setProgressValue(-3, 100);
        taskbar->setNoProgress();
        taskbar->setProgressValue(0, 100); // a new batch starts from no progress shown

        const QList<LauncherEntryWatcher::Update> updates = watcher.updates();
        // Seven calls give five signals: the second 35 repeats the first, and 120 of 100 is
        // clamped to the same 1.0 that 104 of 100 has already sent.
        QCOMPARE(updates.size(), 5);
        for (const LauncherEntryWatcher::Update& update : updates)
            QCOMPARE(update.appUri, QStringLiteral("application://com.vellmore.Quenby.desktop"));
        // The fourth entry is the invalid QVariant that value() returns for a missing key, so the
        // hiding signal must carry no "progress" at all.
        const QList<QVariant> progress = {0.35, 1.0, 0.0, QVariant(), 0.0};
        const QList<bool> visible = {true, true, true, false, true};
        for (qsizetype i = 0; i < updates.size(); ++i) {
            QCOMPARE(updates.at(i).properties.value(QStringLiteral("progress")), progress.at(i));
            QCOMPARE(updates.at(i).properties.value(QStringLiteral("progress-visible")),
                     QVariant(visible.at(i)));
        }
    }
};

int main(int argc, char** argv)
{
    // Declared first, so the daemon also outlives the application and is stopped last.
    const PrivateSessionBus bus;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellmore.Quenby"));
    if (!bus.isRunning())
        qFatal("No private session bus: is dbus-daemon installed?");
    TestLauncherEntry test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLauncherEntry.moc"
