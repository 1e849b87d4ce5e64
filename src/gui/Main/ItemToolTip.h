#pragma once

#include <QFontMetrics>
#include <QString>

// The tooltips of list items: an item's whole name and its folder, each on lines of its own, and,
// for a failed item, the reason on the lines after them. Every part is shown as plain text,
// whatever markup a file name seems to hold. No line is wider than widthLimit pixels in the
// tooltip's font, so that a deep folder still fits the screen: a part that is wider is broken,
// after a path delimiter or a space where one falls on the line, anywhere else (between
// characters) where none does.
class ItemToolTip
{
public:
    ItemToolTip(const QFont& font, int widthLimit);

    QString toolTip(const QString& name, const QString& location, const QString& reason = QString());

private:
    QString paragraph(const QString& text) const;

    QFontMetrics FMetrics;
    int FWidthLimit;
    // The last folder's paragraph: the files of one drop mostly share their folder.
    QString FLocation;
    QString FLocationParagraph;
};
