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

int CalcButtonWidth(const QFontMetrics& metrics, const QString& caption)
{
    return metrics.horizontalAdvance(caption) + 20;
}

bool ShowCustomMessageDialog(QWidget* owner, const QString& caption, const QString& message,
                             const QString& yesCaption, bool showIcon)
{
    // Freed when the function returns, whichever way that is.
    TfrmCustomMessageDialog dialog(owner);

    dialog.setFont(QApplication::font("QMessageBox"));
    dialog.setWindowTitle(caption);

    if (showIcon)
        dialog.imgIcon->setPixmap(
            dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &dialog).pixmap(IconSize));
    else
        dialog.imgIcon->hide();

    // Callers separate lines with a carriage return alone; the label breaks at line feeds.
    QString text = message;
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
    yes->setText(yesCaption);
    const int yesWidth =
        std::max(CalcButtonWidth(QFontMetrics(dialog.font()), yesCaption), dialog.btnNo->width());
    yes->setGeometry(yes->x() + yes->width() - yesWidth, yes->y(), yesWidth, yes->height());

    return dialog.exec() == QDialog::Accepted;
}
