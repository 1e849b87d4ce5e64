#include "MainWindowTesting.h"

#include "NativePath.h"
#include "TMainForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTreeWidget>

#include <memory>

void UsePrivateConfiguration(const QString& Root)
{
    const QString config = Root + QStringLiteral("/config");
    QDir().mkpath(config);
    QDir().mkpath(Root + QStringLiteral("/Music"));
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write(QStringLiteral("XDG_MUSIC_DIR=\"%1/Music\"\n").arg(Root).toUtf8());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
}

TMainForm* MainForm = nullptr;

namespace {
std::unique_ptr<QSettings> Store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Vellmore"), QStringLiteral("Quenby"));
}
} // namespace

QString StoredValue(const QString& name)
{
    return Store()->value(name).toString();
}

void SetStoredValue(const QString& name, const QVariant& value)
{
    Store()->setValue(name, value);
}

bool HasStoredValue(const QString& name)
{
    return Store()->contains(name);
}

void ClearStoredSettings()
{
    Store()->clear();
}

void DropPaths(QWidget* Window, QPoint At, const QStringList& Paths)
{
    // The widget Qt hands the drag to: the one under the cursor, or its nearest parent, that
    // accepts drops.
    QWidget* target = Window->childAt(At);
    if (target == nullptr)
        target = Window;
    while (!target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    if (!target->acceptDrops())
        return;

    QList<QUrl> urls;
    // As a file manager sends them: a name that is not UTF-8 by its bytes, percent-encoded.
    for (const QString& path : Paths)
        urls.append(hasEscapedBytes(path)
                        ? QUrl::fromEncoded("file://" + encodeFileName(path).toPercentEncoding("/"))
                        : QUrl::fromLocalFile(path));
    QMimeData data;
    data.setUrls(urls);
    const QPoint position = target->mapFrom(Window, At);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Only what the drag-enter accepted is dropped.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

QStringList ListedFiles(const TMainForm& Form)
{
    QStringList paths;
    for (int row = 0; row < Form.lstFilesToConvert->topLevelItemCount(); ++row)
        paths.append(GetItemFullPath(Form.lstFilesToConvert->topLevelItem(row)));
    return paths;
}

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> Answer) : FAnswer(std::move(Answer))
{
    FPoll.setInterval(10);
    connect(&FPoll, &QTimer::timeout, this, [this] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            FPoll.stop();
            FShown = true;
            FAnswer(dialog);
        }
    });
    FPoll.start();
}

OpenedUrls::OpenedUrls()
{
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
