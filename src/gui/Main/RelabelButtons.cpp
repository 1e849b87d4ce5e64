/*
 * Sets both captions, then fixes the two widths, moving only the left button so that the gap
 * between them stays.
 */
#include "RelabelButtons.h"

#include "Vellmore.CustomMessageDialog.h"

#include <QAbstractButton>

#include <algorithm>

void RelabelButtons(const QFontMetrics& metrics, QWidget* firstButton, QWidget* secondButton,
                    const QString& firstCaption, const QString& secondCaption)
{
    auto* first = qobject_cast<QAbstractButton*>(firstButton);
    auto* second = qobject_cast<QAbstractButton*>(secondButton);
    if (first == nullptr || second == nullptr)
        return;
    first->setText(firstCaption);
    second->setText(secondCaption);
    if (first->x() >= second->x())
        return;

    // Widths are fixed, so that a layout placing the buttons again for their new captions keeps them.
    const int width =
        std::max(CalcButtonWidth(metrics, firstCaption), CalcButtonWidth(metrics, secondCaption));
    // When only one button is too narrow, both take the new width, even if that shrinks the other.
    if (first->width() >= width && second->width() >= width) {
        first->setFixedWidth(first->width());
        second->setFixedWidth(second->width());
        return;
    }
    // The right edge is read before the width changes: a button at 100, 75 wide, that needs 90
    // moves to 85 and still ends at 175.
    const int firstRight = first->x() + first->width();
    first->setFixedWidth(width);
    first->move(firstRight - width, first->y());
    second->setFixedWidth(width);
}
