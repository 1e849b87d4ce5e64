#include "ItemToolTip.h"

namespace {

// A tooltip takes text that looks like markup for rich text; an escaped paragraph is rich text
// that shows exactly the characters it was given.
QString Paragraph(const QString& Text, const char* Wrapping)
{
    return QStringLiteral("<p style=\"white-space:%1\">%2</p>")
        .arg(QLatin1StringView(Wrapping), Text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

} // namespace

QString ItemToolTip(const QString& Name, const QString& Location, const QString& Reason)
{
    QString tip = QStringLiteral("<qt>") + Paragraph(Name, "pre");
    // A name given without a folder is relative to the current folder, which has no text here.
    if (!Location.isEmpty())
        tip += Paragraph(Location, "pre");
    if (!Reason.isEmpty())
        tip += Paragraph(Reason, "pre-wrap");
    return tip + QStringLiteral("</qt>");
}
