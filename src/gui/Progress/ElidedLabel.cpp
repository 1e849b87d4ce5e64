/*
 * Paints the text itself instead of leaving it to QLabel, working out the cut from the current
 * width at each paint.
 */
#include "ElidedLabel.h"

#include <QPainter>

#include <algorithm>

void ElidedLabel::setUncutEnding(const QRegularExpression& pattern)
{
    FUncutEnding = pattern;
    update();
}

QString ElidedLabel::shownText(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString whole = text();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // An empty pattern would match at position 0 and keep the whole text uncut.
    const QRegularExpressionMatch ending =
        FUncutEnding.pattern().isEmpty() ? QRegularExpressionMatch() : FUncutEnding.match(whole);
    if (!ending.hasMatch())
        return metrics.elidedText(whole, Qt::ElideRight, width);
    const QString kept = whole.mid(ending.capturedStart());
    // In 100 pixels an ending of 40 leaves 60 for the front; an ending wider than the label leaves
    // 0 and is still appended whole.
    const int room = std::max(0, width - metrics.horizontalAdvance(kept));
    return metrics.elidedText(whole.left(ending.capturedStart()), Qt::ElideRight, room) + kept;
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shownText(area.width()));
}
