// ReadDirectoryChangesW over each folder given, with all below it, overlapped; the event that ends
// each read wakes the event loop.

#include "platform/FolderWatch/FolderWatcher.h"

#include <QWinEventNotifier>

#include <memory>
#include <vector>

#include <windows.h>

namespace {

constexpr DWORD Changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

QString systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = text != nullptr ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    LocalFree(text);
    return message;
}

// One folder given, read for its changes until this object goes.
class TreeWatch
{
public:
    TreeWatch(HANDLE folder, HANDLE event) : FFolder(folder), FEvent(event) { FOverlapped.hEvent = event; }
    ~TreeWatch()
    {
        if (FReading) {
            CancelIoEx(FFolder, &FOverlapped);
            DWORD bytes = 0;
            GetOverlappedResult(FFolder, &FOverlapped, &bytes, TRUE);
        }
        CloseHandle(FFolder);
        CloseHandle(FEvent);
    }
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    HANDLE event() const { return FEvent; }

    // Starts the next read; false, with the system's code, when it cannot.
    bool read(DWORD& code)
    {
        ResetEvent(FEvent);
        FReading =
            ReadDirectoryChangesW(FFolder, FBuffer.data(), static_cast<DWORD>(FBuffer.size() * sizeof(DWORD)),
                                  TRUE, Changes, nullptr, &FOverlapped, nullptr) != 0;
        code = FReading ? 0 : GetLastError();
        return FReading;
    }
    // Once its event is set: the read has ended (with no names when they did not fit, which still
    // tells of a change).
    void ended()
    {
        DWORD bytes = 0;
        GetOverlappedResult(FFolder, &FOverlapped, &bytes, FALSE);
        FReading = false;
    }

private:
    HANDLE FFolder;
    HANDLE FEvent;
    OVERLAPPED FOverlapped{};
    std::vector<DWORD> FBuffer = std::vector<DWORD>(16 * 1024); // DWORD-aligned, 64 KB
    bool FReading = false;
};

} // namespace

class FolderWatcher::Watch
{
public:
    // Notifiers first to go, before the reads they wait on.
    std::vector<std::unique_ptr<TreeWatch>> trees;
    std::vector<std::unique_ptr<QWinEventNotifier>> notifiers;

    ~Watch() { notifiers.clear(); }
};

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent), FWatch(std::make_unique<Watch>()) {}

FolderWatcher::~FolderWatcher() = default;

int FolderWatcher::watchedFolders() const
{
    return static_cast<int>(FWatch->trees.size());
}

bool FolderWatcher::watch(const QStringList& folders, QString& reason)
{
    Watch& watch = *FWatch;
    for (const QString& folder : folders) {
        const HANDLE handle =
            CreateFileW(reinterpret_cast<const wchar_t*>(folder.utf16()), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        const HANDLE event =
            handle != INVALID_HANDLE_VALUE ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
        DWORD code = GetLastError();
        if (event != nullptr) {
            watch.trees.push_back(std::make_unique<TreeWatch>(handle, event));
            if (watch.trees.back()->read(code))
                continue;
        } else if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
        reason = folder + QStringLiteral(": ") + systemMessage(code);
        watch.trees.clear();
        return false;
    }
    for (const std::unique_ptr<TreeWatch>& tree : watch.trees) {
        auto notifier = std::make_unique<QWinEventNotifier>(tree->event());
        TreeWatch* watched = tree.get();
        connect(notifier.get(), &QWinEventNotifier::activated, this, [this, watched] {
            watched->ended();
            DWORD code = 0;
            if (!watched->read(code))
                Q_EMIT incomplete(systemMessage(code));
            Q_EMIT changed();
        });
        watch.notifiers.push_back(std::move(notifier));
    }
    return true;
}
