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
    // Qt looks the slot up by its name, so "open" has to stay a slot spelled exactly like this.
    // The handler is registered for the whole process, and no browser starts while it is in place.
    WebLinks() { QDesktopServices::setUrlHandler(u"http"_s, this, "open"); }
    ~WebLinks() override { QDesktopServices::unsetUrlHandler(u"http"_s); }
    // One entry per opened link, in order and with repeats kept, so that a test can check how
    // often the page was opened.
    QList<QByteArray> links;

public Q_SLOTS:
    void open(const QUrl& url) { links.append(url.toEncoded()); }
};

// Builds the expected address by plain joining, with no escaping. A caller passes each part as it
// appears in the link, such as "quenby+free+edition".
QByteArray link(const QByteArray& source, const QByteArray& medium, const QByteArray& content)
{
    return "http://" QUENBY_WEB_HOST "/castora.html?utm_source=" + source + "&utm_medium=" + medium +
           "&utm_content=" + content + "&utm_campaign=castora";
}

// A window as a run with the given stored use count starts it (-1: nothing stored yet).
std::unique_ptr<TMainForm> startRun(int storedUseCount)
{
    // Values left by an earlier test would change the outcome, so everything is cleared first. The
    // count is stored before the window exists, so the window finds it in place as it starts.
    clearStoredSettings();
    if (storedUseCount >= 0)
        setStoredValue(u"UseCount"_s, storedUseCount);
    auto form = std::make_unique<TMainForm>();
    // MainForm only borrows the window. The returned pointer owns it, and the caller has to hold
    // it for as long as the window is used.
    MainForm = form.get();
    form->show();
    return form;
}

// What the prompt showed, copied while it was open. With no prompt the defaults stay and shown is
// false.
struct ShownPrompt
{
    bool shown = false;
    QString caption;
    QString message;
    QString yesCaption;
    bool icon = false;
};

// Closes the window, answering a prompt if one comes; the close must go through either way.
ShownPrompt closeWindow(TMainForm& form, bool answerYes)
{
    ShownPrompt prompt;
    // Has to be set up before close(), because the prompt is answered while that call is still
    // running.
    ModalAnswer answer([&](QWidget* dialog) {
        prompt.shown = true;
        prompt.caption = dialog->windowTitle();
        prompt.message = dialog->findChild<QLabel*>(u"lbMessage"_s)->text();
        prompt.yesCaption = dialog->findChild<QPushButton*>(u"btnYes"_s)->text();
        // isVisibleTo asks whether the icon would show with the dialog, so the result does not
        // depend on the dialog itself being on screen.
        prompt.icon = dialog->findChild<QLabel*>(u"imgIcon"_s)->isVisibleTo(dialog);
        // The click comes last: it ends the prompt, and the texts have to be read before that.
        dialog->findChild<QPushButton*>(answerYes ? u"btnYes"_s : u"btnNo"_s)->click();
    });
    form.close();
    // Handles what the close left in the event queue before the caller looks at the window and the
    // links.
    QCoreApplication::processEvents();
    return prompt;
}

// The first seed whose draw, variant first and then icon, gives the wanted pair.
std::mt19937::result_type seedFor(int variant, int icon)
{
    // The search ends soon, as there are only 5 * 2 = 10 pairs. Seeds are searched for and not
    // written down because the standard leaves the results of uniform_int_distribution to each
    // library. The ranges and the order of the two draws have to match the window's own.
    for (std::mt19937::result_type seed = 0;; ++seed) {
        std::mt19937 random(seed);
        const int a = std::uniform_int_distribution<int>(0, 4)(random);
        const int b = std::uniform_int_distribution<int>(0, 1)(random);
        if (a == variant && b == icon)
            return seed;
    }
}

// The empty first and last entries become the blank lines that set the list off from the sentences
// around it.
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
QString lines(const QString& first, const QString& last)
{
    // Seven entries between two sentences give nine lines, of which the second and the eighth are
    // blank.
    return QStringList{first, Features.join(u'\n'), last}.join(u'\n');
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

    const QString u =
        lines(u"If you like this software but need more options, you can upgrade to the premium "
              "edition that includes the following additional features:"_s,
              u"Would you like to upgrade to the premium edition?"_s);
    const QString s = lines(u"This software is absolutely free, but you can support us by upgrading to the "
                            "premium edition that includes the following additional features:"_s,
                            u"Would you like to support our work by upgrading to the premium edition?"_s);
    const QString upgrade = u"Upgrade to Premium Edition"_s;
    const QString support = u"Support Our Work"_s;
    const QString yes = u"Yes"_s;
    const QString happy = u"Yes, I would be happy to help"_s;
    // The price either starts a line of its own or follows the closing question on the same line;
    // only the leading character differs.
    const QString ownLine = u"\nIt's just $9.95."_s;
    const QString sameLine = u" It's just $9.95."_s;

    for (int icon = 0; icon <= 1; ++icon) {
        const auto row = [&](int variant) -> QTestData& {
            // The row's name is also the utm_content that prompt() expects: variant 3 with the
            // icon gives "m3-1". Renaming the rows would break that comparison.
            return QTest::addRow("m%d-%d", variant, icon) << variant << icon;
        };
        // Variant 0 alone uses the upgrade wording. Variants 1 and 2 differ only in the Yes
        // caption, and so do 3 and 4, which add the price.
        row(0) << upgrade << u + ownLine << yes;
        row(1) << support << s << yes;
        row(2) << support << s << happy;
        row(3) << support << s + sameLine << yes;
        row(4) << support << s + sameLine << happy;
    }
}

void TestProductPage::prompt()
{
    QFETCH(int, Variant);
    QFETCH(int, Icon);
    QFETCH(QString, Caption);
    QFETCH(QString, Message);
    QFETCH(QString, YesCaption);

    WebLinks web;
    auto form = startRun(-1);
    // Seeded after the start and right before the close, so that the prompt's draws are the first
    // ones taken from this seed.
    form->seedRandom(seedFor(Variant, Icon));
    const ShownPrompt prompt = closeWindow(*form, true);

    QVERIFY(prompt.shown);
    QVERIFY(!form->isVisible());
    QCOMPARE(prompt.caption, Caption);
    QCOMPARE(prompt.message, Message);
    QCOMPARE(prompt.yesCaption, YesCaption);
    QCOMPARE(prompt.icon, Icon == 1);
    // Comparing the whole list also proves that the page was opened just once.
    QCOMPARE(web.links, QList<QByteArray>{link("quenby", "message2", QTest::currentDataTag())});
}

void TestProductPage::promptAnsweredNo()
{
    WebLinks web;
    auto form = startRun(0); // a stored count of 0 is a first run too
    QVERIFY(closeWindow(*form, false).shown);
    QVERIFY(!form->isVisible());
    QVERIFY(web.links.isEmpty());
}

void TestProductPage::button_data()
{
    QTest::addColumn<int>("StoredUseCount");
    QTest::addColumn<QString>("Title");
    QTest::addColumn<QByteArray>("Expected");

    // The content is "u" and the number of the current run, one more than the stored count: 1
    // gives u2 and 2 gives u3. With nothing stored the run is the first, u1.
    QTest::newRow("first run") << -1 << QString() << link("quenby", "button", "u1");
    QTest::newRow("second run") << 1 << QString() << link("quenby", "button", "u2");
    QTest::newRow("third run") << 2 << QString() << link("quenby", "button", "u3");
    // The source is the application's name in lower case with each blank turned into a plus sign.
    QTest::newRow("title with blanks")
        << 1 << u"Quenby Free Edition"_s << link("quenby+free+edition", "button", "u2");
}

void TestProductPage::button()
{
    QFETCH(int, StoredUseCount);
    QFETCH(QString, Title);
    QFETCH(QByteArray, Expected);

    WebLinks web;
    auto form = startRun(StoredUseCount);
    // The name changes after the window is built, so this row passes only if the link takes the
    // name at the click.
    if (!Title.isEmpty())
        QCoreApplication::setApplicationName(Title);
    form->btnWebSite->click();
    form->btnWebSite->click();
    // Put back before the comparison, since a failing QCOMPARE leaves the function at once and
    // later tests would run under the wrong name.
    QCoreApplication::setApplicationName(u"Quenby"_s);
    QCOMPARE(web.links, (QList<QByteArray>{Expected, Expected}));

    // Having been to the page, the user is not asked again on the way out.
    QVERIFY(!closeWindow(*form, true).shown);
    // Still the two links from the clicks: closing added none.
    QCOMPARE(web.links.size(), 2);
}

void TestProductPage::noPrompt_data()
{
    // The counts start at 1 because a stored 0 is still a first run, which promptAnsweredNo()
    // covers.
    QTest::addColumn<int>("StoredUseCount");
    QTest::newRow("second run") << 1;
    QTest::newRow("later run") << 7;
}

void TestProductPage::noPrompt()
{
    QFETCH(int, StoredUseCount);
    WebLinks web;
    auto form = startRun(StoredUseCount);
    QVERIFY(!closeWindow(*form, true).shown);
    QVERIFY(!form->isVisible());
    QVERIFY(web.links.isEmpty());
}

int main(int argc, char* argv[])
{
    // Declared before the application so that the folder outlives it, and handed over before any
    // window can read or write settings.
    QTemporaryDir root;
    usePrivateConfiguration(root.path());
    QApplication application(argc, argv);
    TestProductPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestProductPage.moc"
