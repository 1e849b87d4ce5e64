#include "MarkerMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Abstract socket names show in /proc/net/unix with a leading "@".
static bool nameIsMarked(const QString& name)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = '@' + name.toUtf8();
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.trimmed().endsWith(' ' + wanted))
            return true;
    }
    return false;
}

class TestMarkerMutex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markerLivesWithTheFirstHolder();
};

void TestMarkerMutex::markerLivesWithTheFirstHolder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir::setCurrent(temp.path()));
    const QString name = QStringLiteral("QuenbyMarkerTest%1").arg(QCoreApplication::applicationPid());

    auto first = std::make_unique<MarkerMutex>(name);
    QVERIFY(nameIsMarked(name));
    {
        // A second holder of the taken name starts and ends without disturbing the first.
        MarkerMutex second(name);
    }
    QVERIFY(nameIsMarked(name));
    first.reset();
    QVERIFY(!nameIsMarked(name));
    // The name is free again, and nothing was left on disk.
    MarkerMutex again(name);
    QVERIFY(nameIsMarked(name));
    QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestMarkerMutex)
#include "TestMarkerMutex.moc"
