/*
 * Checks how StoredSettings are loaded and saved, against two kinds of QSettings store: the native
 * one and a typed format defined here that keeps each value's type. Setup points the user's
 * settings folder into a temporary folder first, so the overloads that open the program's own
 * store write there too. Before each test or data row both stores are emptied. Most steps open a
 * store afresh through store(), so that what one object saved is read through another.
 */
#include "platform/Settings/StoredSettings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A settings file that keeps every value's type, as the Windows registry does: numbers and text
// stay apart, which the INI files of Linux cannot show.
bool readTyped(QIODevice& device, QSettings::SettingsMap& map)
{
    // A store with nothing in it is a valid empty map. Reading a map from the empty device would
    // fail with a stream error instead.
    if (device.atEnd())
        return true;
    // The stream writes each QVariant with its type, so the number 5 and the text "5" come back
    // different. Reader and writer both use the stream's default version and so agree on the
    // layout.
    QDataStream in(&device);
    in >> map;
    return in.status() == QDataStream::Ok;
}

bool writeTyped(QIODevice& device, const QSettings::SettingsMap& map)
{
    QDataStream out(&device);
    out << map;
    // The returned status is how QSettings learns that writing failed.
    return out.status() == QDataStream::Ok;
}

// The key names as they stand in the store. Tests use them to plant or inspect values without
// going through StoredSettings.
const QString Same = QStringLiteral("SameFolder");
const QString Folder = QStringLiteral("OutputFolder");
const QString Count = QStringLiteral("UseCount");

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before each test function and each of its data rows, while initTestCase
    // runs once before them.
    void init();
    void firstRunStoresDefaults();
    void roundTrip_data();
    void roundTrip();
    void integerValues_data();
    void integerValues();
    void emptyOutputFolderIsKept_data();
    void emptyOutputFolderIsKept();
    void useCountKeepsItsType();
    void defaultOutputFolderNeedsTheMusicFolder();

private:
    std::unique_ptr<QSettings> store(const QString& backend);

    QTemporaryDir FTemp;
    // Held without a closing slash, whereas GetDefaultOutputFolder() returns the folder with one.
    QString FMusic;
    // Stays invalid until initTestCase registers the format; store("typed") depends on that having
    // happened.
    QSettings::Format FTypedFormat = QSettings::InvalidFormat;
};

void TestSettings::initTestCase()
{
    QVERIFY(FTemp.isValid());
    // Qt settles the user's settings folder on first use, so point it into the temporary folder
    // before anything touches QSettings; the music folder is named the way the desktop does it.
    const QString config = FTemp.filePath(QStringLiteral("config"));
    // The folder must exist before user-dirs.dirs can be opened in it, as QFile does not make
    // missing folders.
    QVERIFY(QDir().mkpath(config));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    FMusic = FTemp.filePath(QStringLiteral("My Music"));
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    // The quotes keep the space in "My Music" part of the value. The folder itself is made later,
    // in init().
    userDirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(FMusic) + "\"\n");
    userDirs.close();
    FTypedFormat = QSettings::registerFormat(QStringLiteral("typed"), readTyped, writeTyped);
    QVERIFY(FTypedFormat != QSettings::InvalidFormat);
}

void TestSettings::init()
{
    // Made anew each time, because defaultOutputFolderNeedsTheMusicFolder removes it and the order
    // of tests should not matter.
    QVERIFY(QDir().mkpath(FMusic));
    for (const QString& backend : {QStringLiteral("native"), QStringLiteral("typed")}) {
        auto settings = store(backend);
        // Both stores are cleared whichever one the coming test uses, so absent keys really are
        // absent; sync() writes that out at once.
        settings->clear();
        settings->sync();
    }
}

// Gives the caller a new object to own; its destructor writes unsaved changes. Names other than
// "typed" select the native store. Its organisation and application names have to match those used
// by the overloads without a QSettings argument, since firstRunStoresDefaults looks in this file
// for what they saved.
std::unique_ptr<QSettings> TestSettings::store(const QString& backend)
{
    if (backend == QStringLiteral("typed"))
        return std::make_unique<QSettings>(FTemp.filePath(QStringLiteral("typed.settings")), FTypedFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Vellmore"), QStringLiteral("Quenby"));
}

void TestSettings::firstRunStoresDefaults()
{
    const QString music = GetDefaultOutputFolder();
    // The environment set up in initTestCase decides this result; the closing slash is part of it.
    QCOMPARE(music, FMusic + u'/');

    StoredSettings settings = loadStoredSettings(music);
    QVERIFY(settings.sameFolder);
    QCOMPARE(settings.outputFolder, music);
    QCOMPARE(settings.useCount, 0);

    settings.useCount += 1;
    saveStoredSettings(settings);
    const QString fileName = store(QStringLiteral("native"))->fileName();
    // Shows that the redirection took hold and the settings file lies within the temporary folder.
    QVERIFY(fileName.startsWith(FTemp.path()));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The line breaks on both sides make the match cover a whole line: "UseCount=10" would not
    // pass for "UseCount=1". The flag is stored as 1, not as "true".
    QVERIFY2(text.contains("\nSameFolder=1\n"), text.constData());
    QVERIFY2(text.contains("\nOutputFolder=" + QFile::encodeName(music) + '\n'), text.constData());
    QVERIFY2(text.contains("\nUseCount=1\n"), text.constData());

    // The next run counts on.
    settings = loadStoredSettings(QStringLiteral("/elsewhere/"));
    QCOMPARE(settings.useCount, 1);
    // The default passed this time was "/elsewhere/", so getting the music folder back shows that
    // a stored value wins over it.
    QCOMPARE(settings.outputFolder, music);
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QString>("outputFolder");
    QTest::addColumn<int>("useCount");

    for (const QString& backend : {QStringLiteral("native"), QStringLiteral("typed")}) {
        // The store's name is part of the tag, which keeps the rows of the two stores apart in the
        // test's output.
        const QByteArray tag = backend.toLatin1();
        QTest::newRow(tag + ": other folder") << backend << false << "/data/mp3" << 41;
        // Characters that INI files escape or split on.
        QTest::newRow(tag + ": awkward folder") << backend << true << "@x/a, b; \"c\" [d] =e\\f" << 2;
        QTest::newRow(tag + ": negative count") << backend << true << "/m/" << -7;
    }
}

void TestSettings::roundTrip()
{
    QFETCH(QString, backend);
    QFETCH(bool, sameFolder);
    QFETCH(QString, outputFolder);
    QFETCH(int, useCount);

    // The temporary store lives until the end of this statement, long enough for the call, and
    // writes its changes as it is destroyed. The next line then loads through a new object.
    saveStoredSettings(*store(backend), StoredSettings{sameFolder, outputFolder, useCount});
    const StoredSettings loaded = loadStoredSettings(*store(backend), QStringLiteral("/default/"));
    QCOMPARE(loaded.sameFolder, sameFolder);
    QCOMPARE(loaded.outputFolder, outputFolder);
    QCOMPARE(loaded.useCount, useCount);
}

// The same stored value under "SameFolder" and "UseCount": both are read as integers, with the
// defaults 1 and 0 when the value is no integer.
void TestSettings::integerValues_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<int>("useCount");

    for (const QString& backend : {QStringLiteral("native"), QStringLiteral("typed")}) {
        const QByteArray tag = backend.toLatin1();
        QTest::newRow(tag + ": text 0") << backend << QVariant(QStringLiteral("0")) << false << 0;
        QTest::newRow(tag + ": text 1") << backend << QVariant(QStringLiteral("1")) << true << 1;
        // For the flag, integers other than 0 mean true, so 5 and -2 both give true while the
        // count keeps the number itself.
        QTest::newRow(tag + ": text 5") << backend << QVariant(QStringLiteral("5")) << true << 5;
        QTest::newRow(tag + ": text -2") << backend << QVariant(QStringLiteral("-2")) << true << -2;
        // Not an integer, so each key falls back to its own default: 1, hence true, for the flag
        // and 0 for the count.
        QTest::newRow(tag + ": text abc") << backend << QVariant(QStringLiteral("abc")) << true << 0;
        // Leading digits are not enough: the text counts as an integer only as a whole.
        QTest::newRow(tag + ": text 5x") << backend << QVariant(QStringLiteral("5x")) << true << 0;
        QTest::newRow(tag + ": empty text") << backend << QVariant(QString()) << true << 0;
        QTest::newRow(tag + ": hexadecimal") << backend << QVariant(QStringLiteral("0x10")) << true << 0;
        // This is 2 to the power of 32. Cut to 32 bits it would be 0 and turn the flag false; the
        // expected true shows that the default is used instead.
        QTest::newRow(tag + ": beyond 32 bits")
            << backend << QVariant(QStringLiteral("4294967296")) << true << 0;
        QTest::newRow(tag + ": number 0") << backend << QVariant(0) << false << 0;
        QTest::newRow(tag + ": number 5") << backend << QVariant(5) << true << 5;
        // A boolean is no integer either. Were false taken as 0, the flag would be false; it is
        // expected to be the default, true.
        QTest::newRow(tag + ": boolean") << backend << QVariant(false) << true << 0;
        QTest::newRow(tag + ": list")
            << backend << QVariant(QStringList{QStringLiteral("0"), QStringLiteral("1")}) << true << 0;
        QTest::newRow(tag + ": bytes") << backend << QVariant(QByteArray("\x00\x01", 2)) << true << 0;
    }
}

void TestSettings::integerValues()
{
    QFETCH(QString, backend);
    QFETCH(QVariant, stored);
    QFETCH(bool, sameFolder);
    QFETCH(int, useCount);

    {
        // The inner block destroys this store, and so writes both values, before another object
        // loads them.
        auto settings = store(backend);
        settings->setValue(Same, stored);
        settings->setValue(Count, stored);
    }
    const StoredSettings loaded = loadStoredSettings(*store(backend), QString());
    QCOMPARE(loaded.sameFolder, sameFolder);
    QCOMPARE(loaded.useCount, useCount);
}

void TestSettings::emptyOutputFolderIsKept_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("native") << QStringLiteral("native");
    QTest::newRow("typed") << QStringLiteral("typed");
}

void TestSettings::emptyOutputFolderIsKept()
{
    QFETCH(QString, backend);
    store(backend)->setValue(Folder, QString());
    // A stored empty folder is a value of its own: the default "/music/" stands in only when the
    // key is absent.
    QCOMPARE(loadStoredSettings(*store(backend), QStringLiteral("/music/")).outputFolder, QString());
}

// Uses the typed store alone, as an INI file would show numbers and text alike. Each step plants a
// count of one type, saves through StoredSettings and looks at the type that results.
void TestSettings::useCountKeepsItsType()
{
    const QString backend = QStringLiteral("typed");
    StoredSettings settings{true, QStringLiteral("/m/"), 0};

    // Absent: written as a number.
    saveStoredSettings(*store(backend), settings);
    // init() cleared the store, so no earlier value exists whose type could be followed.
    QCOMPARE(store(backend)->value(Count).typeId(), QMetaType::Int);

    // Text stays text, counted on.
    store(backend)->setValue(Count, QStringLiteral("5"));
    settings = loadStoredSettings(*store(backend), QString());
    QCOMPARE(settings.useCount, 5);
    settings.useCount += 1;
    saveStoredSettings(*store(backend), settings);
    // The count went from 5 to 6 as an integer in StoredSettings, yet is written as the text "6"
    // because text was there before.
    QCOMPARE(store(backend)->value(Count), QVariant(QStringLiteral("6")));

    // A number stays a number; "SameFolder" is always text.
    store(backend)->setValue(Count, 5);
    settings = loadStoredSettings(*store(backend), QString());
    settings.useCount += 1;
    settings.sameFolder = false;
    saveStoredSettings(*store(backend), settings);
    QCOMPARE(store(backend)->value(Count), QVariant(6));
    QCOMPARE(store(backend)->value(Same), QVariant(QStringLiteral("0")));
}

void TestSettings::defaultOutputFolderNeedsTheMusicFolder()
{
    QVERIFY(QDir(FMusic).removeRecursively());
    // With the music folder gone the result is empty, not the path of a folder that does not
    // exist.
    QCOMPARE(GetDefaultOutputFolder(), QString());
    // Without a stored folder the empty default is what loads.
    QCOMPARE(loadStoredSettings(GetDefaultOutputFolder()).outputFolder, QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
