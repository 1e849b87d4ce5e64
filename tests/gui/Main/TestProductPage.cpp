// The product page: the "More Features" button, the first-run prompt with its five wordings and
// the campaign link each way in produces. Links are caught at Qt's URL handler; the prompt's draw
// is made repeatable by seeding the window's generator.

#include "MainWindowTesting.h"
#include "TMainForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Catches every "http" link handed to QDesktopServices::openUrl while it lives.
class WebLinks : public QObject
{
    Q_OBJECT
public:
    WebLinks() { QDesktopServices::setUrlHandler(u"http"_s, this, "open"); }
    ~WebLinks() override { QDesktopServices::unsetUrlHandler(u"http"_s); }
    QList<QByteArray> links;

public Q_SLOTS:
    void open(const QUrl& url) { links.append(url.toEncoded()); }
};

QByteArray Link(const QByteArray& Source, const QByteArray& Medium, const QByteArray& Content)
{
    return "http://" QUENBY_WEB_HOST "/castora.html?utm_source=" + Source + "&utm_medium=" + Medium +
           "&utm_content=" + Content + "&utm_campaign=castora";
}

// A window as a run with the given stored use count starts it (-1: nothing stored yet).
std::unique_ptr<TMainForm> StartRun(int StoredUseCount)
{
    ClearStoredSettings();
    if (StoredUseCount >= 0)
        SetStoredValue(u"UseCount"_s, StoredUseCount);
    auto Form = std::make_unique<TMainForm>();
    MainForm = Form.get();
    Form->show();
    return Form;
}

struct ShownPrompt
{
    bool Shown = false;
    QString Caption;
    QString Message;
    QString YesCaption;
    bool Icon = false;
};

// Closes the window, answering a prompt if one comes; the close must go through either way.
ShownPrompt CloseWindow(TMainForm& Form, bool AnswerYes)
{
    ShownPrompt Prompt;
    ModalAnswer Answer([&](QWidget* Dialog) {
        Prompt.Shown = true;
        Prompt.Caption = Dialog->windowTitle();
        Prompt.Message = Dialog->findChild<QLabel*>(u"lbMessage"_s)->text();
        Prompt.YesCaption = Dialog->findChild<QPushButton*>(u"btnYes"_s)->text();
        Prompt.Icon = Dialog->findChild<QLabel*>(u"imgIcon"_s)->isVisibleTo(Dialog);
        Dialog->findChild<QPushButton*>(AnswerYes ? u"btnYes"_s : u"btnNo"_s)->click();
    });
    Form.close();
    QCoreApplication::processEvents();
    return Prompt;
}

// The first seed whose draw, variant first and then icon, gives the wanted pair.
std::mt19937::result_type SeedFor(int Variant, int Icon)
{
    for (std::mt19937::result_type Seed = 0;; ++Seed) {
        std::mt19937 Random(Seed);
        const int A = std::uniform_int_distribution<int>(0, 4)(Random);
        const int B = std::uniform_int_distribution<int>(0, 1)(Random);
        if (A == Variant && B == Icon)
            return Seed;
    }
}

const QStringList Features = {
    u""_s,
    u"* Extremely high quality of conversion (better than other converters at the same bitrate)"_s,
    u"* Adjustable bitrate (up to 320 Kbps)"_s,
    u"* Tags are preserved"_s,
    u"* Support for multiple audio and video formats: FLAC, WAV, M4A, WMA, AAC, MIDI, OGG, MP4, FLV, etc."_s,
    u"* And more..."_s,
    u""_s,
};

// The message's lines as the dialog shows them, one per line.
QString Lines(const QString& First, const QString& Last)
{
    return QStringList{First, Features.join(u'\n'), Last}.join(u'\n');
}

} // namespace

class TestProductPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prompt_data();
    void prompt();
    void promptAnsweredNo();
    void button_data();
    void button();
    void noPrompt_data();
    void noPrompt();
};

void TestProductPage::prompt_data()
{
    QTest::addColumn<int>("Variant");
    QTest::addColumn<int>("Icon");
    QTest::addColumn<QString>("Caption");
    QTest::addColumn<QString>("Message");
    QTest::addColumn<QString>("YesCaption");

    const QString U =
        Lines(u"If you like this software but need more options, you can upgrade to the premium "
              "edition that includes the following additional features:"_s,
              u"Would you like to upgrade to the premium edition?"_s);
    const QString S = Lines(u"This software is absolutely free, but you can support us by upgrading to the "
                            "premium edition that includes the following additional features:"_s,
                            u"Would you like to support our work by upgrading to the premium edition?"_s);
    const QString Upgrade = u"Upgrade to Premium Edition"_s;
    const QString Support = u"Support Our Work"_s;
    const QString Yes = u"Yes"_s;
    const QString Happy = u"Yes, I would be happy to help"_s;
    const QString OwnLine = u"\nIt's just $9.95."_s;
    const QString SameLine = u" It's just $9.95."_s;

    for (int Icon = 0; Icon <= 1; ++Icon) {
        const auto Row = [&](int Variant) -> QTestData& {
            return QTest::addRow("m%d-%d", Variant, Icon) << Variant << Icon;
        };
        Row(0) << Upgrade << U + OwnLine << Yes;
        Row(1) << Support << S << Yes;
        Row(2) << Support << S << Happy;
        Row(3) << Support << S + SameLine << Yes;
        Row(4) << Support << S + SameLine << Happy;
    }
}

void TestProductPage::prompt()
{
    QFETCH(int, Variant);
    QFETCH(int, Icon);
    QFETCH(QString, Caption);
    QFETCH(QString, Message);
    QFETCH(QString, YesCaption);

    WebLinks Web;
    auto Form = StartRun(-1);
    Form->SeedRandom(SeedFor(Variant, Icon));
    const ShownPrompt Prompt = CloseWindow(*Form, true);

    QVERIFY(Prompt.Shown);
    QVERIFY(!Form->isVisible());
    QCOMPARE(Prompt.Caption, Caption);
    QCOMPARE(Prompt.Message, Message);
    QCOMPARE(Prompt.YesCaption, YesCaption);
    QCOMPARE(Prompt.Icon, Icon == 1);
    QCOMPARE(Web.links, QList<QByteArray>{Link("quenby", "message2", QTest::currentDataTag())});
}

void TestProductPage::promptAnsweredNo()
{
    WebLinks Web;
    auto Form = StartRun(0); // a stored count of 0 is a first run too
    QVERIFY(CloseWindow(*Form, false).Shown);
    QVERIFY(!Form->isVisible());
    QVERIFY(Web.links.isEmpty());
}

void TestProductPage::button_data()
{
    QTest::addColumn<int>("StoredUseCount");
    QTest::addColumn<QString>("Title");
    QTest::addColumn<QByteArray>("Expected");

    QTest::newRow("first run") << -1 << QString() << Link("quenby", "button", "u1");
    QTest::newRow("second run") << 1 << QString() << Link("quenby", "button", "u2");
    QTest::newRow("third run") << 2 << QString() << Link("quenby", "button", "u3");
    QTest::newRow("title with blanks")
        << 1 << u"Quenby Free Edition"_s << Link("quenby+free+edition", "button", "u2");
}

void TestProductPage::button()
{
    QFETCH(int, StoredUseCount);
    QFETCH(QString, Title);
    QFETCH(QByteArray, Expected);

    WebLinks Web;
    auto Form = StartRun(StoredUseCount);
    if (!Title.isEmpty())
        QGuiApplication::setApplicationDisplayName(Title);
    Form->btnWebSite->click();
    Form->btnWebSite->click();
    QGuiApplication::setApplicationDisplayName(u"Quenby"_s);
    QCOMPARE(Web.links, (QList<QByteArray>{Expected, Expected}));

    // Having been to the page, the user is not asked again on the way out.
    QVERIFY(!CloseWindow(*Form, true).Shown);
    QCOMPARE(Web.links.size(), 2);
}

void TestProductPage::noPrompt_data()
{
    QTest::addColumn<int>("StoredUseCount");
    QTest::newRow("second run") << 1;
    QTest::newRow("later run") << 7;
}

void TestProductPage::noPrompt()
{
    QFETCH(int, StoredUseCount);
    WebLinks Web;
    auto Form = StartRun(StoredUseCount);
    QVERIFY(!CloseWindow(*Form, true).Shown);
    QVERIFY(!Form->isVisible());
    QVERIFY(Web.links.isEmpty());
}

int main(int argc, char* argv[])
{
    QTemporaryDir Root;
    UsePrivateConfiguration(Root.path());
    QApplication Application(argc, argv);
    TestProductPage Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "TestProductPage.moc"
