#pragma once

// Helpers for driving the main window in tests: private settings, drops, the list's contents,
// modal dialogs answered from a timer, and desktop open requests caught at Qt's URL handler.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>

class QWidget;
class TMainForm;

// Points the user's configuration (settings, music folder) at Root/config and makes Root/Music
// the music folder. Call before the application object exists.
void usePrivateConfiguration(const QString& root);

// The settings store the window reads and writes.
QString storedValue(const QString& name);
void setStoredValue(const QString& name, const QVariant& value);
bool hasStoredValue(const QString& name);
void clearStoredSettings();

// Drags local files and folders, in this order, over the point At of Window and drops them there,
// as a file manager would.
void dropPaths(QWidget* window, QPoint at, const QStringList& paths);

// The window under test, for the tests that share one through their cases.
extern TMainForm* MainForm;

// Full paths of the listed items, top to bottom.
QStringList listedFiles(const TMainForm& form);

// Answers the next application-modal dialog with Answer; records whether one was shown.
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer);
    bool shown() const { return FShown; }

private:
    std::function<void(QWidget*)> FAnswer;
    QTimer FPoll;
    bool FShown = false;
};

// Catches every "file" URL handed to QDesktopServices::openUrl while it lives.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls();
    ~OpenedUrls() override;
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url);
};
