/*
 * Compares each new folder with the whole list as spelled, so a trailing slash makes a different
 * folder.
 */
#include "OutputFolderList.h"

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif
} // namespace

void OutputFolderList::add(const QString& folder)
{
    if (!FFolders.contains(folder, FileNameCase))
        FFolders.append(folder);
}
