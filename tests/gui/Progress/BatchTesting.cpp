/*
 * Prepares source files for batch tests, drops them on the main window's list and follows the
 * batch while it runs. MainForm has to point to a live window before files are listed. A batch
 * holds up its caller, so BatchWatcher looks in from a timer: it notes the progress lines, records
 * each message box and answers it so that the batch can go on.
 */
#include "BatchTesting.h"

#include "ImageList.h"
#include "MainWindowTesting.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "TestAudio.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

bool makeFlac(const QString& path, double seconds)
{
    QDir().mkpath(QFileInfo(path).path());
    TestFlacOptions options;
    options.seconds = seconds;
    return writeTestFlac(path, options);
}

bool makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A readable file without audio, whatever its extension says. It returns true only if all 4096
// bytes were accepted.
bool makeNotAudio(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'q')) == 4096;
}

void listFiles(const QStringList& paths)
{
    QTreeWidget* list = MainForm->lstFilesToConvert;
    // The drop point is the middle of the list, converted to the window's coordinates because the
    // window receives the drop.
    dropPaths(MainForm, list->mapTo(MainForm, list->rect().center()), paths);
}

int imageIndexOf(const QTreeWidgetItem* item)
{
    // Copies of a QIcon share their cache key, so an item's icon can be traced to its place in the
    // list. The result is -1 if none matches.
    const qint64 key = item->icon(0).cacheKey();
    const QList<QIcon>& images = ImageList();
    for (qsizetype i = 0; i < images.size(); ++i)
        if (images.at(i).cacheKey() == key)
            return static_cast<int>(i);
    return -1;
}

BatchWatcher::BatchWatcher(std::function<void(QMessageBox*)> answer,
                           std::function<void(TProgressForm*)> onReport)
    : FAnswer(std::move(answer)), FOnReport(std::move(onReport))
{
    // While a batch runs, timers fire only inside its progress reports.
    FPoll.setInterval(1);
    connect(&FPoll, &QTimer::timeout, this, &BatchWatcher::poll);
    FPoll.start();
}

void BatchWatcher::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* form = qobject_cast<TProgressForm*>(modal)) {
        // Many polls see the same window, so it is counted only when the pointer changes.
        if (form != FLastForm) {
            FLastForm = form;
            ++progressWindows;
        }
        // A line is added only when it differs from the last one: polls reading a, a, b, b, a give
        // a, b, a.
        const QString line = form->lblCurFile->text();
        // The design's caption shows until the first file starts.
        if (line != form->lblCurFile->objectName() && (announced.isEmpty() || announced.last() != line))
            announced.append(line);
        if (FOnReport)
            FOnReport(form);
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A box that is not on screen yet is left for a later poll, since its position and button
    // sizes are not settled.
    if (box == nullptr || !box->isVisible())
        return;
    ShownMessage shown;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.informativeText = box->informativeText();
    shown.icon = box->icon();
    shown.centre = box->geometry().center();
    QList<QAbstractButton*> buttons = box->buttons();
    // Sorted by position, so that captions and widths are recorded from left to right as the user
    // sees them.
    std::sort(buttons.begin(), buttons.end(),
              [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
    for (const QAbstractButton* button : buttons) {
        shown.buttons.append(button->text());
        shown.buttonWidths.append(button->width());
        shown.buttonIcons = shown.buttonIcons || !button->icon().isNull();
    }
    if (box->defaultButton() != nullptr)
        shown.defaultButton = box->defaultButton()->text();
    if (box->escapeButton() != nullptr)
        shown.escapeButton = box->escapeButton()->text();
    // Recorded before the answer, which may close the box. An answer that leaves it open gets it
    // recorded again at the next poll.
    messages.append(shown);
    // Without an answer function the escape button is clicked, or the box is ended with 0 if it
    // has none, so the batch never hangs on it.
    if (FAnswer)
        FAnswer(box);
    else
        box->escapeButton() != nullptr ? box->escapeButton()->click() : box->done(0);
}

// The click is queued and takes effect when events are next handled, so it can be aimed at a
// window from inside a poll. Qt's queue owns the posted events and deletes them. The release
// reports no button as held, as a real one does.
void postClick(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier));
}
