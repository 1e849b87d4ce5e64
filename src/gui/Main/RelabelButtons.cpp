#include "RelabelButtons.h"

#include "Vellmore.CustomMessageDialog.h"

#include <QAbstractButton>

#include <algorithm>

void RelabelButtons(const QFontMetrics& Metrics, QWidget* FirstButton, QWidget* SecondButton,
                    const QString& FirstCaption, const QString& SecondCaption)
{
    auto* first = qobject_cast<QAbstractButton*>(FirstButton);
    auto* second = qobject_cast<QAbstractButton*>(SecondButton);
    if (first == nullptr || second == nullptr)
        return;
    first->setText(FirstCaption);
    second->setText(SecondCaption);
    if (first->x() >= second->x())
        return;

    // Widths are fixed, so that a layout placing the buttons again for their new captions keeps them.
    const int width =
        std::max(CalcButtonWidth(Metrics, FirstCaption), CalcButtonWidth(Metrics, SecondCaption));
    if (first->width() >= width && second->width() >= width) {
        first->setFixedWidth(first->width());
        second->setFixedWidth(second->width());
        return;
    }
    const int firstRight = first->x() + first->width();
    first->setFixedWidth(width);
    first->move(firstRight - width, first->y());
    second->setFixedWidth(width);
}
