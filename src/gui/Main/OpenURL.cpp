#include "OpenURL.h"

#include <QDesktopServices>
#include <QUrl>

void OpenURL(const QString& Text)
{
    // fromUserInput keeps a link's query as written (no re-encoding) and turns a file name into a
    // file URL.
    QDesktopServices::openUrl(QUrl::fromUserInput(Text));
}
