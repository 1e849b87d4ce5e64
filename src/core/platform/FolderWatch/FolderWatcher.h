#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Tells when something below some folders changes: a file written and closed, created, moved in,
// out or within, or removed, and the same of folders, also of those made after watch() (watched
// as they appear). Links are not followed. What changed is not said: the caller looks again.
// The system may drop events when too many come at once; it then says so, and that counts as a
// change too. Lives on the thread that made it, whose event loop delivers changed().
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches the folders and every folder below them; once. False, with the reason, when the
    // system cannot watch them all (Linux: more folders than fs.inotify.max_user_watches allows),
    // or cannot see changes made from elsewhere on their disk (a network share, a FUSE disk): the
    // caller then looks on a timer instead. Nothing is watched then.
    bool watch(const QStringList& folders, QString& reason);
    // How many folders are watched (on Windows: the folders given, each with all below it).
    int watchedFolders() const;

Q_SIGNALS:
    void changed();
    // Watching has stopped being whole (a folder made later could not be watched: reason says
    // why); changed() follows. The caller looks on a timer from then on.
    void incomplete(const QString& reason);

private:
    class Watch; // the platform's part
    std::unique_ptr<Watch> FWatch;
};
