#include "OpenURL.h"

#include "Vellmore.CommonGui.h"

#include <QUrl>

void OpenURL(const QString& text, QWidget* parent)
{
    // fromUserInput keeps a link's query as written (no re-encoding) and turns a file name into a
    // file URL.
    OpenWithDesktop(QUrl::fromUserInput(text), text, parent);
}
