#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

// Puts FirstCaption and SecondCaption on a dialog's pair of buttons (FirstButton to the left of
// SecondButton) and, when either caption needs more room than its button has, makes both as wide
// as the wider caption needs, spreading outwards from the gap between them. Metrics carries the
// dialog's font. Nothing happens when a button is missing; only the captions change when the first
// button is not left of the second.
void RelabelButtons(const QFontMetrics& metrics, QWidget* firstButton, QWidget* secondButton,
                    const QString& firstCaption, const QString& secondCaption);
