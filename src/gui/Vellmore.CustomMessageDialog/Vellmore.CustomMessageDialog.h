#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

// The width in pixels a button needs for Caption in the font of Metrics: the caption's width on a
// single line, plus 20.
int CalcButtonWidth(const QFontMetrics& metrics, const QString& caption);

// Shows a modal yes/no dialog over Owner, sized to Message (lines separated by "\r"), in the
// system's message font, with the question icon when ShowIcon is set. The yes button carries
// YesCaption and widens to the left to fit it. True exactly when the yes button answered.
bool ShowCustomMessageDialog(QWidget* owner, const QString& caption, const QString& message,
                             const QString& yesCaption, bool showIcon);
