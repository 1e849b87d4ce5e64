#include "Vellmore.CustomMessageDialog.h"

#include "TfrmCustomMessageDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {
constexpr int IconSize = 32;
constexpr int MessageToPanelGap = 6;
} // namespace

int CalcButtonWidth(const QFontMetrics& Metrics, const QString& Caption)
{
    return Metrics.horizontalAdvance(Caption) + 20;
}

bool ShowCustomMessageDialog(QWidget* Owner, const QString& Caption, const QString& Message,
                             const QString& YesCaption, bool ShowIcon)
{
    // Freed when the function returns, whichever way that is.
    TfrmCustomMessageDialog dialog(Owner);

    dialog.setFont(QApplication::font("QMessageBox"));
    dialog.setWindowTitle(Caption);

    if (ShowIcon)
        dialog.imgIcon->setPixmap(
            dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &dialog).pixmap(IconSize));
    else
        dialog.imgIcon->hide();

    // Callers separate lines with a carriage return alone; the label breaks at line feeds.
    QString text = Message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    QLabel* label = dialog.lbMessage;
    const int labelWidth = dialog.width() - 2 * label->x();
    label->setText(text);
    // An empty message still takes one line, as a label with no text does in a word-wrapping layout.
    const int labelHeight =
        text.isEmpty() ? label->fontMetrics().height() : label->heightForWidth(labelWidth);
    label->setGeometry(label->x(), label->y(), labelWidth, labelHeight);

    dialog.setFixedSize(dialog.width(),
                        labelHeight + 2 * label->y() + MessageToPanelGap + dialog.pnBottom->height());

    QPushButton* yes = dialog.btnYes;
    yes->setText(YesCaption);
    const int yesWidth =
        std::max(CalcButtonWidth(QFontMetrics(dialog.font()), YesCaption), dialog.btnNo->width());
    yes->setGeometry(yes->x() + yes->width() - yesWidth, yes->y(), yesWidth, yes->height());

    return dialog.exec() == QDialog::Accepted;
}
