/*
 * Gives RelabelButtons two push buttons of known geometry and compares their captions and
 * rectangles afterwards. The table rows share one check that places the buttons by hand in a plain
 * widget; two more checks cover buttons inside a layout and a null button. Expected widths are
 * measured from the font at run time, so the rows hold whatever font the machine has.
 */
#include "RelabelButtons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

// The completion dialog's button relabelling: captions always, sizes only when a caption needs
// more room, the pair growing outwards from the gap between them.
class TestRelabelButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relabel_data()
    {
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        QTest::addColumn<QString>("firstCaption");
        QTest::addColumn<QRect>("firstAfter");
        QTest::addColumn<QRect>("secondAfter");

        // relabel() passes the metrics of a plain widget, which takes its font from the
        // application, so both sides measure alike.
        const QFontMetrics metrics(QApplication::font());
        const QString longCaption = QStringLiteral("Show Files in the File Manager");
        // The width a caption needs is its text width plus 20: a text of 150 pixels gives 170.
        const int w = metrics.horizontalAdvance(longCaption) + 20;

        QTest::newRow("captions fit")
            << QRect(100, 10, 75, 25) << QRect(184, 10, 75, 25) << QStringLiteral("Show")
            << QRect(100, 10, 75, 25) << QRect(184, 10, 75, 25);
        // The edges facing the gap stay put: the first button's right edge at 100 + 75 = 175 and
        // the second's left edge at 184. With w = 170 the first runs from 5 to 175 and the second
        // from 184 to 354.
        QTest::newRow("grow outwards") << QRect(100, 10, 75, 25) << QRect(184, 10, 75, 25) << longCaption
                                       << QRect(175 - w, 10, w, 25) << QRect(184, 10, w, 25);
        // Both end up exactly as wide as the wider caption needs, even the one that was wider.
        QTest::newRow("equal widths") << QRect(100, 10, 75, 25) << QRect(184, 10, w + 40, 25) << longCaption
                                      << QRect(175 - w, 10, w, 25) << QRect(184, 10, w, 25);
        // With the buttons in the other order there is no gap to grow away from, so the rectangles
        // stay although the caption is too long. The captions still change.
        QTest::newRow("first not left of second")
            << QRect(184, 10, 75, 25) << QRect(100, 10, 75, 25) << longCaption << QRect(184, 10, 75, 25)
            << QRect(100, 10, 75, 25);
    }

    void relabel()
    {
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        QFETCH(QString, firstCaption);
        QWidget dialog;
        dialog.resize(600, 60);
        QPushButton yes(QStringLiteral("Yes"), &dialog);
        QPushButton no(QStringLiteral("No"), &dialog);
        yes.setGeometry(first);
        no.setGeometry(second);

        RelabelButtons(dialog.fontMetrics(), &yes, &no, firstCaption, QStringLiteral("Close"));

        QCOMPARE(yes.text(), firstCaption);
        QCOMPARE(no.text(), QStringLiteral("Close"));
        // QTEST compares with the column of that name in the current row.
        QTEST(yes.geometry(), "firstAfter");
        QTEST(no.geometry(), "secondAfter");
    }

    // In a laid-out dialog the buttons keep the widths the rule gives them when the layout runs
    // again for the new captions.
    void widthsHoldInALayout()
    {
        QWidget dialog;
        auto* layout = new QHBoxLayout(&dialog);
        auto* yes = new QPushButton(QStringLiteral("Yes"));
        auto* no = new QPushButton(QStringLiteral("No"));
        layout->addStretch();
        layout->addWidget(yes);
        layout->addWidget(no);
        // The minimum makes the layout hand out 150 pixels each. It is dropped again below, so
        // that afterwards only RelabelButtons can keep the short captions from shrinking the
        // buttons.
        yes->setMinimumWidth(150);
        no->setMinimumWidth(150);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        yes->setMinimumWidth(0);
        no->setMinimumWidth(0);

        RelabelButtons(dialog.fontMetrics(), yes, no, QStringLiteral("Show"), QStringLiteral("Close"));
        // Runs the layout now and not at the next event, so that the widths read below are the
        // ones it assigns.
        layout->activate();
        QCOMPARE(yes->width(), 150);
        QCOMPARE(no->width(), 150);
    }

    // With one button null the other is left alone too, caption included.
    void missingButtonChangesNothing()
    {
        QPushButton yes(QStringLiteral("Yes"));
        RelabelButtons(yes.fontMetrics(), &yes, nullptr, QStringLiteral("Show Files"),
                       QStringLiteral("Close"));
        QCOMPARE(yes.text(), QStringLiteral("Yes"));
    }
};

QTEST_MAIN(TestRelabelButtons)
#include "TestRelabelButtons.moc"
