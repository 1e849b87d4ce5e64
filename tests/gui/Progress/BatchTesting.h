#pragma once

// Helpers for driving batches through the real main window: source files, the modal windows of a
// batch answered from a timer, and what the progress window showed.

#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class TProgressForm;
class QTreeWidgetItem;
class QWidget;

// Writes a FLAC file of the given length at Path, making its folder.
bool makeFlac(const QString& path, double seconds);
// Writes a file named like FLAC that holds no audio.
bool makeNotAudio(const QString& path);
bool makeFile(const QString& path);

// Drops Paths on the main window's list, as a file manager would.
void listFiles(const QStringList& paths);

// Posts a left click on Widget's centre; it lands when events are next processed, as a user's
// click during a conversion does.
void postClick(QWidget* widget);

// The image the item shows: the index in the shared image list, or -1.
int imageIndexOf(const QTreeWidgetItem* item);

struct ShownMessage
{
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // left to right
    QList<int> buttonWidths;
    bool buttonIcons = false;
    QString defaultButton;
    QString escapeButton;
    QPoint centre;
};

// Watches the modal windows while a batch runs: calls OnReport while the progress window is up
// (inside its progress reports), records the lines its current-file label showed, and records and
// answers every message box with Answer.
class BatchWatcher : public QObject
{
    Q_OBJECT

public:
    explicit BatchWatcher(std::function<void(QMessageBox*)> answer = {},
                          std::function<void(TProgressForm*)> onReport = {});

    QStringList announced;
    QList<ShownMessage> messages;
    int progressWindows = 0;

private:
    void poll();

    std::function<void(QMessageBox*)> FAnswer;
    std::function<void(TProgressForm*)> FOnReport;
    TProgressForm* FLastForm = nullptr;
    QTimer FPoll;
};
