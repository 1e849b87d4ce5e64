#include "conversion/Batch/SizeBudget.h"

#include <QTest>

// --max-size: how a size is read, which albums fit and what an MP3 is estimated to take.
class TestSizeBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("bytes") << QStringLiteral("1000") << qint64(1000);
        QTest::newRow("K") << QStringLiteral("700000K") << qint64(700000) * 1024;
        QTest::newRow("M") << QStringLiteral("500M") << qint64(500) * (qint64(1) << 20);
        QTest::newRow("G, lower case") << QStringLiteral("16g") << qint64(16) * (qint64(1) << 30);
        QTest::newRow("GiB") << QStringLiteral("16GiB") << qint64(16) * (qint64(1) << 30);
        QTest::newRow("GB is the same") << QStringLiteral("16GB") << qint64(16) * (qint64(1) << 30);
        QTest::newRow("T") << QStringLiteral("2T") << qint64(2) * (qint64(1) << 40);
        QTest::newRow("no number") << QStringLiteral("G") << qint64(-1);
        QTest::newRow("a fraction") << QStringLiteral("1.5G") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-1M") << qint64(-1);
        QTest::newRow("iB without a unit") << QStringLiteral("100iB") << qint64(-1);
        QTest::newRow("another unit") << QStringLiteral("16X") << qint64(-1);
        QTest::newRow("too large") << QStringLiteral("99999999999T") << qint64(-1);
    }

    void readsSizes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QCOMPARE(readSizeText(text), bytes);
    }

    // Albums are the files of one folder, taken whole in order; from the first that does not fit
    // on, none is taken, not even a smaller one that would.
    void albumsFitInOrder()
    {
        const QList<BudgetedFile> files = {{QStringLiteral("A"), 40},
                                           {QStringLiteral("A"), 20},
                                           {QStringLiteral("B"), 30},
                                           {QStringLiteral("C"), 50},
                                           {QStringLiteral("D"), 1}};
        QCOMPARE(albumsOverBudget(files, 1000), QStringList());
        QCOMPARE(albumsOverBudget(files, 141), QStringList());
        QCOMPARE(albumsOverBudget(files, 140), QStringList({QStringLiteral("D")}));
        QCOMPARE(albumsOverBudget(files, 139), QStringList({QStringLiteral("C"), QStringLiteral("D")}));
        QCOMPARE(albumsOverBudget(files, 59), QStringList({QStringLiteral("A"), QStringLiteral("B"),
                                                           QStringLiteral("C"), QStringLiteral("D")}));
    }

    void estimatesOnTheHighSide()
    {
        SourceSummary summary;
        summary.seconds = 60.0;
        EncoderSettings cbr{bmCBR, 128, false};
        Mp3TagOptions tagging;
        // A minute at 128 kbit/s is 960000 bytes; a tenth more and the tags' 4 KiB.
        QCOMPARE(estimatedMp3Size(summary, cbr, tagging), qint64(1056000 + 4096));
        QCOMPARE(typicalBitrate(EncoderSettings{bmVBR, 0, false}), 245);
        QCOMPARE(typicalBitrate(EncoderSettings{bmVBR, 9, false}), 65);
        QCOMPARE(typicalBitrate(EncoderSettings{bmABR, 200, false}), 200);

        // A front cover of 1000 pixels scaled to 500 keeps a quarter of its bytes; another picture
        // is carried as it is, and none without pictures.
        summary.seconds = 0.0;
        summary.pictures = {{true, 400000, 1000}, {false, 1000, 2000}};
        tagging.pictures = true;
        tagging.coverSize = 500;
        QCOMPARE(estimatedMp3Size(summary, cbr, tagging), qint64(100000 + 1000 + 4096));
        tagging.pictures = false;
        QCOMPARE(estimatedMp3Size(summary, cbr, tagging), qint64(4096));
    }

    void sizesForPeople()
    {
        QCOMPARE(sizeText(qint64(16) << 30), QStringLiteral("16 GiB"));
        QCOMPARE(sizeText(qint64(1536) << 20), QStringLiteral("1.5 GiB"));
        QCOMPARE(sizeText(1000), QStringLiteral("1000 bytes"));
    }
};

QTEST_GUILESS_MAIN(TestSizeBudget)
#include "TestSizeBudget.moc"
