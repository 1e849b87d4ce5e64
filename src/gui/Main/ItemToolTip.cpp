#include "ItemToolTip.h"

namespace {

// A tooltip takes text that looks like markup for rich text; an escaped paragraph is rich text
// that shows exactly the characters it was given.
QString paragraph(const QString& text, const char* wrapping)
{
    return QStringLiteral("<p style=\"white-space:%1\">%2</p>")
        .arg(QLatin1StringView(wrapping), text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

} // namespace

QString itemToolTip(const QString& name, const QString& location, const QString& reason)
{
    QString tip = QStringLiteral("<qt>") + paragraph(name, "pre");
    // A name given without a folder is relative to the current folder, which has no text here.
    if (!location.isEmpty())
        tip += paragraph(location, "pre");
    if (!reason.isEmpty())
        tip += paragraph(reason, "pre-wrap");
    return tip + QStringLiteral("</qt>");
}
