/*
 * Opens the real modal message dialog over an owner window and checks its layout, its font and the
 * answer it returns. The call that shows the dialog blocks, so each test first arms a timer
 * through whenDialogShown, which acts on the dialog from inside its modal loop. Layout tests go
 * through showAndRecord, which copies the geometry into a Shown before answering No. The answer
 * tests pass their own action and check the returned bool.
 */
#include "TfrmCustomMessageDialog.h"
#include "Vellmore.CustomMessageDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs Action on the custom dialog once it is shown modally, from inside its modal loop.
void whenDialogShown(std::function<void(TfrmCustomMessageDialog*)> action)
{
    // Must be armed before the blocking call that opens the dialog. The timer has no parent and
    // frees itself once it has found the dialog.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
        auto* dialog = qobject_cast<TfrmCustomMessageDialog*>(QApplication::activeModalWidget());
        // Another modal widget, or a dialog not yet on screen, makes this tick do nothing; the
        // next one tries again 10 ms later.
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopped before the action runs, because an action may process events and a further tick
        // would then run it a second time. The deletion is deferred since this lambda belongs to
        // the timer's own connection and is still executing.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

void pressKey(TfrmCustomMessageDialog* dialog, Qt::Key key)
{
    // QTest sends the key straight to the given widget, so the focused child is chosen, as with
    // real typing; the dialog itself stands in when nothing has the focus.
    QWidget* target = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

// A copy of the layout taken while the dialog is open, so the checks need no access to the dialog
// after it has closed. Button rectangles are relative to the buttons' parent, not to the client
// area.
struct Shown
{
    QRect client;
    QRect label;
    QRect bottom;
    QRect yes;
    QRect no;
    QFont font;
    bool iconVisible = false;
    bool iconHasPixmap = false;
    QRect icon;
    QPoint centre;
};

// Shows the dialog, records its layout and answers it with No.
Shown showAndRecord(QWidget* owner, const QString& message, const QString& yesCaption, bool showIcon)
{
    Shown shown;
    // Capturing the local by reference works because the blocking call below returns only after
    // the dialog has been answered, which happens in this action.
    whenDialogShown([&shown](TfrmCustomMessageDialog* dialog) {
        shown.client = dialog->rect();
        shown.label = dialog->lbMessage->geometry();
        shown.bottom = dialog->pnBottom->geometry();
        shown.yes = dialog->btnYes->geometry();
        shown.no = dialog->btnNo->geometry();
        shown.font = dialog->font();
        shown.iconVisible = dialog->imgIcon->isVisibleTo(dialog);
        shown.iconHasPixmap = !dialog->imgIcon->pixmap().isNull();
        shown.icon = dialog->imgIcon->geometry();
        shown.centre = dialog->geometry().center();
        // Comes last, since the click ends the dialog and the values above must be read while it
        // is laid out.
        dialog->btnNo->click();
    });
    ShowCustomMessageDialog(owner, QStringLiteral("Caption"), message, yesCaption, showIcon);
    return shown;
}

} // namespace

class TestCustomMessageDialog : public QObject
{
    Q_OBJECT

private:
    QWidget FOwner;
    QFont FMessageFont;

private Q_SLOTS:
    void initTestCase()
    {
        // A message font unlike the default, so a dialog left in another font shows up.
        FMessageFont = QApplication::font();
        FMessageFont.setPixelSize(17);
        // Sets the font for the QMessageBox class only; the dialog is expected to pick up that
        // font, while the application font stays as it was.
        QApplication::setFont(FMessageFont, "QMessageBox");
        FOwner.setGeometry(200, 150, 700, 500);
        FOwner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&FOwner));
    }

    void sizesFollowTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("asDisplayed");
        QTest::newRow("one line") << QStringLiteral("Would you like to help?")
                                  << QStringLiteral("Would you like to help?");
        const QString paragraph =
            QStringLiteral("This sentence is long enough to be wrapped over more than one line "
                           "at the width the message area leaves for it.");
        // The carriage returns in the message must take up the same height as the line feeds in
        // the expected text.
        QTest::newRow("paragraphs") << paragraph + QStringLiteral("\r\r") + paragraph + QStringLiteral("\r") +
                                           paragraph
                                    << paragraph + QStringLiteral("\n\n") + paragraph + QStringLiteral("\n") +
                                           paragraph;
        QTest::newRow("empty") << QString() << QString();
    }

    void sizesFollowTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, asDisplayed);
        const Shown shown = showAndRecord(&FOwner, message, QStringLiteral("Yes"), true);

        QCOMPARE(shown.font, FMessageFont);
        const QFontMetrics metrics(FMessageFont);
        // An empty message still takes one line of height. Other texts are measured wrapped at the
        // label's width of 287, with 10000 as a height they will not reach.
        const int textHeight =
            asDisplayed.isEmpty()
                ? metrics.height()
                : metrics.boundingRect(QRect(0, 0, 287, 10000), Qt::TextWordWrap, asDisplayed).height();
        QCOMPARE(shown.label, QRect(62, 23, 287, textHeight));
        QCOMPARE(shown.client.width(), 411);
        // With a text height of 20 the client is 20 + 46 + 6 + 42 = 114 high. The strip then
        // starts at 23 + 20 + 29 = 72 and ends at 72 + 42 = 114, so both checks agree.
        QCOMPARE(shown.client.height(), textHeight + 2 * 23 + 6 + 42);
        // 29 pixels between the text and the strip, the strip on the bottom edge.
        QCOMPARE(shown.bottom, QRect(0, shown.label.bottom() + 1 + 29, 411, 42));
        QCOMPARE(shown.no, QRect(329, 9, 75, 25));
        QVERIFY(qAbs(shown.centre.x() - FOwner.geometry().center().x()) <= 2);
        QVERIFY(qAbs(shown.centre.y() - FOwner.geometry().center().y()) <= 16);
    }

    void yesButtonWidensToTheLeft()
    {
        const Shown shortCaption =
            showAndRecord(&FOwner, QStringLiteral("Message"), QStringLiteral("Yes"), false);
        // The yes button ends at 245 + 75 = 320, which leaves a gap of 9 before the no button at
        // 329.
        QCOMPARE(shortCaption.yes, QRect(245, 9, 75, 25));

        const QString caption = QStringLiteral("Yes, I would be happy to help");
        const Shown longCaption = showAndRecord(&FOwner, QStringLiteral("Message"), caption, false);
        // The caption's width plus 20. A caption of 180 pixels gives a button of 200, which starts
        // at 120 so that its right edge stays at 320.
        const int expected = QFontMetrics(FMessageFont).horizontalAdvance(caption) + 20;
        QVERIFY(expected > 75);
        QCOMPARE(longCaption.yes.width(), expected);
        // QRect::right() is left + width - 1, hence the extra 1 before the gap of 9.
        QCOMPARE(longCaption.yes.right() + 1 + 9, longCaption.no.left());
        QCOMPARE(longCaption.no, QRect(329, 9, 75, 25));

        // An empty caption measures 20 and keeps the no button's width.
        QCOMPARE(CalcButtonWidth(QFontMetrics(FMessageFont), QString()), 20);
        QCOMPARE(showAndRecord(&FOwner, QStringLiteral("Message"), QString(), false).yes,
                 QRect(245, 9, 75, 25));
    }

    void iconShownOrHiddenWithoutMovingTheText()
    {
        const Shown withIcon = showAndRecord(&FOwner, QStringLiteral("Message"), QStringLiteral("Yes"), true);
        QVERIFY(withIcon.iconVisible);
        QVERIFY(withIcon.iconHasPixmap);
        QCOMPARE(withIcon.icon, QRect(21, 23, 32, 32));

        const Shown withoutIcon =
            showAndRecord(&FOwner, QStringLiteral("Message"), QStringLiteral("Yes"), false);
        QVERIFY(!withoutIcon.iconVisible);
        // The same 62 as with the icon, whose right edge is at 21 + 32 = 53, so its space stays
        // reserved.
        QCOMPARE(withoutIcon.label.left(), 62);
    }

    void onlyTheTwoButtonsAnswer()
    {
        // Queues the answer, then blocks in the dialog and returns its result: true for yes, false
        // for no.
        const auto ask = [this](std::function<void(TfrmCustomMessageDialog*)> answer) {
            whenDialogShown(std::move(answer));
            return ShowCustomMessageDialog(&FOwner, QStringLiteral("Caption"), QStringLiteral("Message"),
                                           QStringLiteral("Yes, I would be happy to help"), false);
        };

        QVERIFY(ask([](TfrmCustomMessageDialog* dialog) { pressKey(dialog, Qt::Key_Return); }));
        QVERIFY(ask([](TfrmCustomMessageDialog* dialog) { dialog->btnYes->click(); }));
        QVERIFY(!ask([](TfrmCustomMessageDialog* dialog) { dialog->btnNo->click(); }));
        // Closing the window counts as no.
        QVERIFY(!ask([](TfrmCustomMessageDialog* dialog) { dialog->close(); }));

        // Escape leaves the dialog open; it is then answered with yes.
        bool stillOpenAfterEscape = false;
        // Events are processed after the key so that a close it might have triggered takes effect
        // before the visibility is read. The yes click is then needed to end the modal loop.
        QVERIFY(ask([&stillOpenAfterEscape](TfrmCustomMessageDialog* dialog) {
            pressKey(dialog, Qt::Key_Escape);
            QCoreApplication::processEvents();
            stillOpenAfterEscape = dialog->isVisible();
            dialog->btnYes->click();
        }));
        QVERIFY(stillOpenAfterEscape);
    }
};

QTEST_MAIN(TestCustomMessageDialog)
#include "TestCustomMessageDialog.moc"
