#include "ItemToolTip.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

bool breaksAfter(QChar c)
{
    return c == u'/' || c == u'\\' || c == u' ';
}

// Text as lines no wider than widthLimit, each line as long as it can be. A character that is
// alone wider than the limit still gets a line of its own.
QStringList wrapped(const QString& text, const QFontMetrics& metrics, int widthLimit)
{
    if (metrics.horizontalAdvance(text) <= widthLimit)
        return {text};
    QStringList lines;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype lastBreak = -1; // where the line may end, after a delimiter or a space
    qsizetype previous = 0;   // where the character before the one at hand ends
    for (qsizetype end = characters.toNextBoundary(); end > 0;
         previous = end, end = characters.toNextBoundary()) {
        if (previous > start && metrics.horizontalAdvance(text.mid(start, end - start)) > widthLimit) {
            const qsizetype cut = lastBreak > start ? lastBreak : previous;
            lines.append(text.mid(start, cut - start));
            start = cut;
        }
        if (breaksAfter(text.at(end - 1)))
            lastBreak = end;
    }
    lines.append(text.mid(start));
    return lines;
}

} // namespace

ItemToolTip::ItemToolTip(const QFont& font, int widthLimit) : FMetrics(font), FWidthLimit(widthLimit) {}

// A tooltip takes text that looks like markup for rich text; an escaped paragraph is rich text
// that shows exactly the characters it was given, on the lines it was given.
QString ItemToolTip::paragraph(const QString& text) const
{
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        lines += wrapped(line, FMetrics, FWidthLimit);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(QStringLiteral("<br>")));
}

QString ItemToolTip::toolTip(const QString& name, const QString& location, const QString& reason)
{
    QString tip = QStringLiteral("<qt>") + paragraph(name);
    // A name given without a folder is relative to the current folder, which has no text here.
    if (!location.isEmpty()) {
        if (location != FLocation) {
            FLocation = location;
            FLocationParagraph = paragraph(location);
        }
        tip += FLocationParagraph;
    }
    if (!reason.isEmpty())
        tip += paragraph(reason);
    return tip + QStringLiteral("</qt>");
}
