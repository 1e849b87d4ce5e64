// inotify: one watch per folder, added for each folder as it appears.

#include "platform/FolderWatch/FolderWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t Events = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Disks whose changes made by other computers no event tells of.
bool seesOnlyLocalChanges(const std::string& folder)
{
    struct statfs disk
    {
    };
    if (statfs(folder.c_str(), &disk) != 0)
        return false;
    switch (static_cast<unsigned long>(disk.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
        return true;
    default:
        return false;
    }
}

std::string watchLimitReason()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    const QByteArray value = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed() : QByteArray("?");
    return "the system lets one user watch " + value.toStdString() +
           " folders (fs.inotify.max_user_watches), fewer than there are";
}

} // namespace

class FolderWatcher::Watch
{
public:
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::unordered_map<int, std::string> folders; // watch -> folder
    std::vector<std::string> roots;

    // Watches folder and every folder below it. False, with the reason, only when the system
    // allows no more watches: a folder that went meanwhile, or that may not be read, is passed over
    // (a run says what it cannot read).
    bool addTree(const std::string& folder, std::string& reason)
    {
        std::vector<std::string> pending{folder};
        while (!pending.empty()) {
            const std::string path = std::move(pending.back());
            pending.pop_back();
            const int watch = inotify_add_watch(fd, path.c_str(), Events);
            if (watch < 0) {
                if (errno == ENOSPC) {
                    reason = watchLimitReason();
                    return false;
                }
                continue;
            }
            folders[watch] = path;
            DIR* listing = opendir(path.c_str());
            if (listing == nullptr)
                continue;
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const std::string child = path + '/' + name;
                bool folderEntry = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat status
                    {
                    };
                    folderEntry = lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
                }
                if (folderEntry)
                    pending.push_back(child);
            }
            closedir(listing);
        }
        return true;
    }
};

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent), FWatch(std::make_unique<Watch>()) {}

FolderWatcher::~FolderWatcher()
{
    delete FWatch->notifier;
    if (FWatch->fd >= 0)
        close(FWatch->fd);
}

int FolderWatcher::watchedFolders() const
{
    return static_cast<int>(FWatch->folders.size());
}

bool FolderWatcher::watch(const QStringList& folders, QString& reason)
{
    Watch& watch = *FWatch;
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) {
        reason = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    std::string why;
    for (const QString& folder : folders) {
        const std::string root = QFile::encodeName(folder).toStdString();
        if (seesOnlyLocalChanges(root))
            why = root + " is on a network share, whose changes from other computers are not told of";
        else
            watch.roots.push_back(root);
        if (!why.empty() || !watch.addTree(root, why)) {
            reason = QString::fromLocal8Bit(why);
            close(watch.fd);
            watch.fd = -1;
            watch.folders.clear();
            return false;
        }
    }
    watch.notifier = new QSocketNotifier(watch.fd, QSocketNotifier::Read, this);
    connect(watch.notifier, &QSocketNotifier::activated, this, [this] {
        Watch& active = *FWatch;
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        bool any = false;
        std::string lost;
        for (;;) {
            const ssize_t length = read(active.fd, buffer.data(), buffer.size());
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                any = true;
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    // Events were dropped, folders made meanwhile among them: every tree again
                    // (a watch added twice is the same watch).
                    for (const std::string& root : active.roots)
                        if (lost.empty())
                            active.addTree(root, lost);
                    continue;
                }
                if ((event->mask & IN_IGNORED) != 0) {
                    active.folders.erase(event->wd);
                    continue;
                }
                // A folder made, or moved here: watched with all below it, under its name now (a
                // folder watched already keeps its watch, which then knows its new name).
                const auto folder = active.folders.find(event->wd);
                if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
                    folder != active.folders.end() && lost.empty())
                    active.addTree(folder->second + '/' + event->name, lost);
            }
        }
        if (!lost.empty())
            Q_EMIT incomplete(QString::fromLocal8Bit(lost));
        if (any)
            Q_EMIT changed();
    });
    return true;
}
