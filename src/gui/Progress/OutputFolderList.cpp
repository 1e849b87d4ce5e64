#include "OutputFolderList.h"

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif
} // namespace

void OutputFolderList::add(const QString& Folder)
{
    if (!FFolders.contains(Folder, FileNameCase))
        FFolders.append(Folder);
}
