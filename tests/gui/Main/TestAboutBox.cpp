// The About box of a program built with a given version block (or none): the text it shows is
// read from this test program's own file, which the build gave that block.

#include "MainWindowTesting.h"
#include "TMainForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAboutBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTitleVersionAndCopyright()
    {
        TMainForm form;
        MainForm = &form;
        form.show();

        // Twice: the file is read again on every click.
        for (int click = 0; click < 2; ++click) {
            QString title;
            QString text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
            ModalAnswer answer([&](QWidget* dialog) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                QVERIFY(box);
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
                box->button(QMessageBox::Ok)->click();
            });
            form.btnAbout->click();
            QVERIFY(answer.shown());
            QCOMPARE(title, u"Information"_s);
            QCOMPARE(text, QString::fromUtf8(QUENBY_EXPECTED_ABOUT));
            QCOMPARE(icon, QMessageBox::Information);
            QCOMPARE(buttons, QMessageBox::Ok);
        }
    }
};

int main(int argc, char* argv[])
{
    QTemporaryDir root;
    usePrivateConfiguration(root.path());
    QApplication application(argc, argv);
    TestAboutBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAboutBox.moc"
