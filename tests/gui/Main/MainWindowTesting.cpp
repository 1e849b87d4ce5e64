/*
 * Drives the main window in place of a user. The configuration is first moved under a temporary
 * root, and the stored values are then read and written through short-lived QSettings objects on
 * that store. Drops are sent as synthetic events to the widget that would receive a real drag. A
 * 10 ms timer answers modal dialogs from inside their own event loop, and a URL handler collects
 * the file URLs the window asks the desktop to open.
 */
#include "MainWindowTesting.h"

#include "TMainForm.h"
#include "platform/Paths/NativePath.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTreeWidget>

#include <memory>

void usePrivateConfiguration(const QString& root)
{
    const QString config = root + QStringLiteral("/config");
    QDir().mkpath(config);
    QDir().mkpath(root + QStringLiteral("/Music"));
    // Qt looks up the music folder in this file below XDG_CONFIG_HOME, so both have to point into
    // the root.
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write(QStringLiteral("XDG_MUSIC_DIR=\"%1/Music\"\n").arg(root).toUtf8());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
}

TMainForm* MainForm = nullptr;

namespace {
std::unique_ptr<QSettings> store()
{
    // Each caller gets its own object, and as a temporary it dies at the end of the caller's
    // statement, which writes any pending change out.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Vellmore"), QStringLiteral("Quenby"));
}
} // namespace

QString storedValue(const QString& name)
{
    return store()->value(name).toString();
}

void setStoredValue(const QString& name, const QVariant& value)
{
    store()->setValue(name, value);
}

bool hasStoredValue(const QString& name)
{
    return store()->contains(name);
}

void clearStoredSettings()
{
    store()->clear();
}

void dropPaths(QWidget* window, QPoint at, const QStringList& paths)
{
    // The widget Qt hands the drag to: the one under the cursor, or its nearest parent, that
    // accepts drops.
    QWidget* target = window->childAt(at);
    if (target == nullptr)
        target = window;
    // Stops at the window at the latest, so parentWidget() is not followed past the top.
    while (!target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    if (!target->acceptDrops())
        return;

    QList<QUrl> urls;
    // As a file manager sends them: a name that is not UTF-8 by its bytes, percent-encoded.
    for (const QString& path : paths)
        urls.append(hasEscapedBytes(path)
                        ? QUrl::fromEncoded("file://" + encodeFileName(path).toPercentEncoding("/"))
                        : QUrl::fromLocalFile(path));
    QMimeData data;
    data.setUrls(urls);
    // Drag events carry positions relative to the widget that receives them, not to the window.
    const QPoint position = target->mapFrom(window, at);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Only what the drag-enter accepted is dropped.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

QStringList listedFiles(const TMainForm& form)
{
    QStringList paths;
    for (int row = 0; row < form.lstFilesToConvert->topLevelItemCount(); ++row)
        paths.append(GetItemFullPath(form.lstFilesToConvert->topLevelItem(row)));
    return paths;
}

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> answer) : FAnswer(std::move(answer))
{
    FPoll.setInterval(10);
    connect(&FPoll, &QTimer::timeout, this, [this] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before the answer runs: the answer may spin an event loop itself, and a
            // second tick would answer the same dialog again.
            FPoll.stop();
            FShown = true;
            FAnswer(dialog);
        }
    });
    FPoll.start();
}

OpenedUrls::OpenedUrls()
{
    // Qt calls the handler by its name, so open() must remain a slot. A scheme has one handler in
    // the whole process.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

OpenedUrls::~OpenedUrls()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void OpenedUrls::open(const QUrl& url)
{
    urls.append(url);
}
