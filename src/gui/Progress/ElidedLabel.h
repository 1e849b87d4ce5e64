#pragma once

#include <QLabel>
#include <QRegularExpression>

// A one-line label that cuts text which does not fit with an ellipsis; text() keeps the whole
// text. The ellipsis goes at the end, or, when the text ends in a part that must stay whole (see
// setUncutEnding), at the end of what comes before that part.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The end of the text that Pattern matches (it should be anchored with $) is never cut.
    void setUncutEnding(const QRegularExpression& pattern);

    // What the label paints in Width pixels.
    QString shownText(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRegularExpression FUncutEnding;
};
