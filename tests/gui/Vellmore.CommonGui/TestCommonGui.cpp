#include "Vellmore.CommonGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestCommonGui : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void recordUrl(const QUrl& url) { FOpened.append(url); }

private Q_SLOTS:
    void editShowsItsState();
    void exploreFolderOpensFileUrl();

private:
    QList<QUrl> FOpened;
};

void TestCommonGui::editShowsItsState()
{
    // As on Windows, a disabled edit keeps the window colour unless it is given another, so the
    // colour seen when disabled can only come from SetEditEnabled.
    const QColor window(Qt::white);
    const QColor buttonFace(0xf0, 0xf0, 0xf0);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Button, buttonFace);
    QApplication::setPalette(palette);

    QLineEdit edit;
    edit.resize(200, 24);

    // What the screen shows: a pixel inside the frame, clear of the (empty) text.
    const auto shown = [&] {
        return QColor(edit.grab().toImage().pixel(edit.width() / 2, edit.height() / 2));
    };
    SetEditEnabled(&edit, false);
    QVERIFY(!edit.isEnabled());
    QCOMPARE(shown(), buttonFace);
    SetEditEnabled(&edit, true);
    QVERIFY(edit.isEnabled());
    QCOMPARE(shown(), window);
    SetEditEnabled(&edit, false);
    QCOMPARE(shown(), buttonFace);
}

void TestCommonGui::exploreFolderOpensFileUrl()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString folder = temp.filePath(QStringLiteral("a folder #1")) + u'/';
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordUrl");
    ExploreFolder(folder);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened.first().toLocalFile(), folder);
}

QTEST_MAIN(TestCommonGui)
#include "TestCommonGui.moc"
