#pragma once

#include <QLabel>

// A one-line label that cuts text which does not fit with an ellipsis at its end; text() keeps the
// whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
