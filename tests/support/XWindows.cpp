/*
 * Each function here ends in an xdotool child process, and its printed text is the only result.
 * Windows are passed around as the id strings xdotool prints.
 */
#include "XWindows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A failure is not reported apart: if xdotool cannot start, the caller just gets an empty
    // string.
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList findWindows(const QString& title)
{
    // The name is a regular expression to xdotool, so the title is escaped and anchored at both
    // ends.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^%1$").arg(QRegularExpression::escape(title))})
        .split(u'\n', Qt::SkipEmptyParts);
}

QString findWindow(const QString& title)
{
    const QStringList windows = findWindows(title);
    return windows.isEmpty() ? QString() : windows.first();
}

QString waitForWindow(const QString& title, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString window = findWindow(title);
    // The search runs at least once, even with a timeout of 0. qWait keeps the Qt event loop
    // going, so the test's own windows can still appear.
    while (window.isEmpty() && clock.elapsed() < timeoutMs) {
        QTest::qWait(50);
        window = findWindow(title);
    }
    return window;
}

QRect windowGeometry(const QString& window)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&](const char* name) {
        // Takes the text between "WIDTH=" and the line's end; a missing name gives 0.
        return shell.section(QLatin1StringView(name) + u'=', 1).section(u'\n', 0, 0).toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

void click(const QString& window, QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void pressKeys(const QString& window, const QString& keys)
{
    // --sync waits for the focus to arrive; the keys name no window and go to whichever has it.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), keys});
}
