#include "TfrmCustomMessageDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int BottomPanelHeight = 42;
}

TfrmCustomMessageDialog::TfrmCustomMessageDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmCustomMessageDialog"));
    setFixedSize(411, 263);

    // The message area takes the colour of text fields (white in the usual scheme), the button
    // strip the colour of buttons.
    QPalette areaPalette = palette();
    areaPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(areaPalette);
    setAutoFillBackground(true);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(21, 23, 32, 32);

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setGeometry(62, 23, 287, 13);
    lbMessage->setWordWrap(true);
    lbMessage->setTextFormat(Qt::PlainText);
    lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    QPalette stripPalette = pnBottom->palette();
    stripPalette.setColor(QPalette::Window, QPalette().color(QPalette::Button));
    pnBottom->setPalette(stripPalette);
    pnBottom->setAutoFillBackground(true);

    btnYes = new QPushButton(pnBottom);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setGeometry(245, 9, 75, 25);
    btnYes->setDefault(true);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);

    btnNo = new QPushButton(tr("No"), pnBottom);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setGeometry(329, 9, 75, 25);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

    // Laid out before the first resize event so the strip is in place from the start.
    pnBottom->setGeometry(0, height() - BottomPanelHeight, width(), BottomPanelHeight);
}

void TfrmCustomMessageDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither button is the cancel button, so Escape answers nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCustomMessageDialog::resizeEvent(QResizeEvent* event)
{
    // The strip stays on the bottom edge; the buttons on it keep their places because its width
    // never changes.
    pnBottom->setGeometry(0, height() - BottomPanelHeight, width(), BottomPanelHeight);
    QDialog::resizeEvent(event);
}
