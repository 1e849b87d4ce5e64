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
        TMainForm Form;
        MainForm = &Form;
        Form.show();

        // Twice: the file is read again on every click.
        for (int Click = 0; Click < 2; ++Click) {
            QString Title;
            QString Text;
            QMessageBox::Icon Icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons Buttons;
            ModalAnswer Answer([&](QWidget* Dialog) {
                auto* Box = qobject_cast<QMessageBox*>(Dialog);
                QVERIFY(Box);
                Title = Box->windowTitle();
                Text = Box->text();
                Icon = Box->icon();
                Buttons = Box->standardButtons();
                Box->button(QMessageBox::Ok)->click();
            });
            Form.btnAbout->click();
            QVERIFY(Answer.shown());
            QCOMPARE(Title, u"Information"_s);
            QCOMPARE(Text, QString::fromUtf8(QUENBY_EXPECTED_ABOUT));
            QCOMPARE(Icon, QMessageBox::Information);
            QCOMPARE(Buttons, QMessageBox::Ok);
        }
    }
};

int main(int argc, char* argv[])
{
    QTemporaryDir Root;
    UsePrivateConfiguration(Root.path());
    QApplication Application(argc, argv);
    TestAboutBox Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "TestAboutBox.moc"
