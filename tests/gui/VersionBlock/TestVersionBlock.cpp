// The version block: its layout and lookup, and reading it back from executable files on disk.

#include "ElfSection.h"
#include "VersionBlockFormat.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

VersionBlockValues ProgramValues()
{
    VersionBlockValues Values;
    Values.FileVersion = {1, 4, 0, 0};
    Values.ProductVersion = {1, 4, 0, 0};
    Values.Strings = {{u"CompanyName"_s, u"Vellmore"_s},
                      {u"FileVersion"_s, u"1.4.0.0"_s},
                      {u"LegalCopyright"_s, u"Copyright (c) Vellmore"_s},
                      {u"ProductVersion"_s, u"1.4"_s}};
    return Values;
}

// A text value as VerQueryValueW hands it out: Length characters, the last one the terminator.
QString Text(const void* Value, std::uint32_t Length)
{
    if (Length == 0)
        return {};
    const auto* Chars = static_cast<const char16_t*>(Value);
    if (Chars[Length - 1] != 0)
        return u"<unterminated>"_s;
    return QString::fromUtf16(Chars, Length - 1);
}

std::uint32_t Dword(const QByteArray& Bytes, qsizetype Offset)
{
    return qFromLittleEndian<std::uint32_t>(Bytes.constData() + Offset);
}

// A minimal ELF file: the header, the section-name table, one section with Contents, and the
// section headers (null, names, that section).
QByteArray CraftElf(bool Is64, bool BigEndian, const QByteArray& SectionName, const QByteArray& Contents)
{
    QByteArray Out;
    auto Put = [&](qsizetype Offset, quint64 Value, int Bytes) {
        if (Out.size() < Offset + Bytes)
            Out.resize(Offset + Bytes, '\0');
        for (int I = 0; I < Bytes; ++I) {
            const int Shift = 8 * (BigEndian ? Bytes - 1 - I : I);
            Out[Offset + I] = char((Value >> Shift) & 0xFF);
        }
    };
    const int HeaderSize = Is64 ? 64 : 52;
    const int EntrySize = Is64 ? 64 : 40;
    const QByteArray Names = QByteArray(1, '\0') + ".shstrtab" + '\0' + SectionName + '\0';
    const qsizetype NamesOffset = HeaderSize;
    const qsizetype ContentsOffset = NamesOffset + Names.size();
    const qsizetype TableOffset = (ContentsOffset + Contents.size() + 7) & ~qsizetype(7);

    Out.resize(TableOffset + 3 * EntrySize, '\0');
    Out.replace(0, 4,
                "\x7F"
                "ELF");
    Out[4] = char(Is64 ? 2 : 1);
    Out[5] = char(BigEndian ? 2 : 1);
    Out[6] = 1;
    Out.replace(NamesOffset, Names.size(), Names);
    Out.replace(ContentsOffset, Contents.size(), Contents);
    Put(Is64 ? 0x28 : 0x20, quint64(TableOffset), Is64 ? 8 : 4);
    Put(Is64 ? 0x3A : 0x2E, quint64(EntrySize), 2);
    Put(Is64 ? 0x3C : 0x30, 3, 2);
    Put(Is64 ? 0x3E : 0x32, 1, 2);
    auto Section = [&](int Index, quint32 Name, quint32 Type, qsizetype Offset, qsizetype Size) {
        const qsizetype At = TableOffset + Index * EntrySize;
        Put(At, Name, 4);
        Put(At + 4, Type, 4);
        Put(At + (Is64 ? 0x18 : 0x10), quint64(Offset), Is64 ? 8 : 4);
        Put(At + (Is64 ? 0x20 : 0x14), quint64(Size), Is64 ? 8 : 4);
    };
    Section(1, 1, 3 /* SHT_STRTAB */, NamesOffset, Names.size());
    Section(2, 11, 1 /* SHT_PROGBITS */, ContentsOffset, Contents.size());
    return Out;
}

bool WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

// The three operations as the About box chains them; an empty result when any of them fails.
QString ReadString(const QString& FileName, const QString& Name)
{
    const std::uint32_t Size = VersionInfo::GetSize(FileName);
    if (Size == 0)
        return {};
    std::vector<char> Buffer(Size);
    const void* Value = nullptr;
    std::uint32_t Length = 0;
    if (!VersionInfo::Read(FileName, Size, Buffer.data()) ||
        !VersionInfo::Query(Buffer.data(), u"\\StringFileInfo\\040904E4\\"_s + Name, &Value, &Length))
        return {};
    return Text(Value, Length);
}

} // namespace

class TestVersionBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data();
    void lookup();
    void fixedPartAndTranslation();
    void damagedBlockNeverReadsOutside();
    void craftedElfFiles_data();
    void craftedElfFiles();
    void ownExecutable();
    void sameBytesAsResourceCompiler_data();
    void sameBytesAsResourceCompiler();
    void filesWithoutBlock();
};

void TestVersionBlock::lookup_data()
{
    QTest::addColumn<QString>("SubBlock");
    QTest::addColumn<bool>("Found");
    QTest::addColumn<QString>("Value");

    QTest::newRow("product version") << u"\\StringFileInfo\\040904E4\\ProductVersion"_s << true << u"1.4"_s;
    QTest::newRow("file version") << u"\\StringFileInfo\\040904E4\\FileVersion"_s << true << u"1.4.0.0"_s;
    QTest::newRow("copyright") << u"\\StringFileInfo\\040904E4\\LegalCopyright"_s << true
                               << u"Copyright (c) Vellmore"_s;
    QTest::newRow("first string") << u"\\StringFileInfo\\040904E4\\CompanyName"_s << true << u"Vellmore"_s;
    QTest::newRow("missing string") << u"\\StringFileInfo\\040904E4\\Comments"_s << false << QString();
    QTest::newRow("table in lower case")
        << u"\\StringFileInfo\\040904e4\\ProductVersion"_s << false << QString();
    QTest::newRow("other table") << u"\\StringFileInfo\\040704B0\\ProductVersion"_s << false << QString();
    QTest::newRow("string at the wrong level") << u"\\StringFileInfo\\ProductVersion"_s << false << QString();
}

void TestVersionBlock::lookup()
{
    QFETCH(QString, SubBlock);
    QFETCH(bool, Found);
    QFETCH(QString, Value);

    const QByteArray Block = BuildVersionBlock(ProgramValues());
    const void* Result = nullptr;
    std::uint32_t Length = 0;
    QCOMPARE(QueryVersionBlock(Block.constData(), std::size_t(Block.size()), SubBlock, &Result, &Length),
             Found);
    if (Found)
        QCOMPARE(Text(Result, Length), Value);
}

void TestVersionBlock::fixedPartAndTranslation()
{
    const QByteArray Block = BuildVersionBlock(ProgramValues());
    QCOMPARE(qFromLittleEndian<std::uint16_t>(Block.constData()), Block.size());
    QCOMPARE(Block.size() % 4, 0);

    const void* Value = nullptr;
    std::uint32_t Length = 0;
    QVERIFY(QueryVersionBlock(Block.constData(), std::size_t(Block.size()), u"\\"_s, &Value, &Length));
    QCOMPARE(Length, 52u);
    const QByteArray Fixed(static_cast<const char*>(Value), Length);
    QCOMPARE(Dword(Fixed, 0), 0xFEEF04BDu);
    QCOMPARE(Dword(Fixed, 8), 0x00010004u);  // file version 1.4 ...
    QCOMPARE(Dword(Fixed, 12), 0u);          // ... .0.0
    QCOMPARE(Dword(Fixed, 16), 0x00010004u); // product version
    QCOMPARE(Dword(Fixed, 20), 0u);

    // The trailing delimiter names no further level.
    for (const QString& Path : {u"\\VarFileInfo\\Translation"_s, u"\\VarFileInfo\\Translation\\"_s}) {
        QVERIFY(QueryVersionBlock(Block.constData(), std::size_t(Block.size()), Path, &Value, &Length));
        QCOMPARE(Length, 4u);
        const auto* Words = static_cast<const unsigned char*>(Value);
        QCOMPARE(qFromLittleEndian<std::uint16_t>(Words), 0x0409);
        QCOMPARE(qFromLittleEndian<std::uint16_t>(Words + 2), 0x04E4);
    }
}

void TestVersionBlock::damagedBlockNeverReadsOutside()
{
    const QByteArray Whole = BuildVersionBlock(ProgramValues());
    const QString Path = u"\\StringFileInfo\\040904E4\\ProductVersion"_s;
    // Cut short at every length: the declared sizes no longer fit, and the lookup must refuse
    // rather than follow them.
    for (qsizetype Size = 0; Size < Whole.size(); ++Size) {
        std::vector<unsigned char> Cut(Whole.begin(), Whole.begin() + Size);
        const void* Value = nullptr;
        std::uint32_t Length = 0;
        QVERIFY2(!QueryVersionBlock(Cut.data(), Cut.size(), Path, &Value, &Length),
                 qPrintable(QString::number(Size)));
    }
    // A node that claims more than its parent holds.
    QByteArray Bad = Whole;
    const qsizetype StringFileInfo = Bad.indexOf(QByteArray("S\0t\0r\0i\0n\0g\0F", 13)) - 6;
    QVERIFY(StringFileInfo > 0);
    qToLittleEndian(std::uint16_t(Bad.size()), Bad.data() + StringFileInfo);
    const void* Value = nullptr;
    std::uint32_t Length = 0;
    QVERIFY(!QueryVersionBlock(Bad.constData(), std::size_t(Bad.size()), Path, &Value, &Length));
}

void TestVersionBlock::craftedElfFiles_data()
{
    QTest::addColumn<bool>("Is64");
    QTest::addColumn<bool>("BigEndian");
    QTest::newRow("64-bit little-endian") << true << false;
    QTest::newRow("32-bit little-endian") << false << false;
    QTest::newRow("64-bit big-endian") << true << true;
    QTest::newRow("32-bit big-endian") << false << true;
}

void TestVersionBlock::craftedElfFiles()
{
    QFETCH(bool, Is64);
    QFETCH(bool, BigEndian);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(u"program"_s);
    const QByteArray Contents = BuildVersionBlock(ProgramValues());
    QVERIFY(WriteFile(Path, CraftElf(Is64, BigEndian, ".quenby_version", Contents)));
    QCOMPARE(ReadElfSection(Path, ".quenby_version"), std::optional<QByteArray>(Contents));
    QCOMPARE(ReadString(Path, u"ProductVersion"_s), u"1.4"_s);

    // A section of another name is not the block.
    QVERIFY(WriteFile(Path, CraftElf(Is64, BigEndian, ".quenby_versionx", Contents)));
    QCOMPARE(VersionInfo::GetSize(Path), 0u);
}

void TestVersionBlock::ownExecutable()
{
    // This test program is built with a block, like the real program.
    const QString Self = QCoreApplication::applicationFilePath();
    QVERIFY(VersionInfo::GetSize(Self) > 0);
    QCOMPARE(ReadString(Self, u"ProductVersion"_s), QStringLiteral(QUENBY_EXPECTED_PRODUCT_VERSION));
    QCOMPARE(ReadString(Self, u"FileVersion"_s), QStringLiteral(QUENBY_EXPECTED_FILE_VERSION));

    // Installing with --strip keeps sections; only symbols go.
    const QString Strip = QStandardPaths::findExecutable(u"strip"_s);
    if (Strip.isEmpty())
        QSKIP("strip is not installed");
    QTemporaryDir Dir;
    const QString Stripped = Dir.filePath(u"stripped"_s);
    QCOMPARE(QProcess::execute(Strip, {u"-o"_s, Stripped, Self}), 0);
    QCOMPARE(ReadString(Stripped, u"ProductVersion"_s), QStringLiteral(QUENBY_EXPECTED_PRODUCT_VERSION));
}

void TestVersionBlock::sameBytesAsResourceCompiler_data()
{
    QTest::addColumn<QString>("Program");
    QTest::addColumn<QString>("Script");
    QTest::newRow("with copyright") << QCoreApplication::applicationFilePath()
                                    << QStringLiteral(QUENBY_OWN_VERSION_RC);
    QTest::newRow("without copyright")
        << QStringLiteral(QUENBY_NO_COPYRIGHT_PROGRAM) << QStringLiteral(QUENBY_NO_COPYRIGHT_VERSION_RC);
}

// The block a build embeds here must be the one a Windows build of the same version gets from
// its resource script, as a resource compiler lays it out.
void TestVersionBlock::sameBytesAsResourceCompiler()
{
    QFETCH(QString, Program);
    QFETCH(QString, Script);

    QString Compiler = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-windres"_s);
    if (Compiler.isEmpty())
        Compiler = QStandardPaths::findExecutable(u"windres"_s);
    QVERIFY2(!Compiler.isEmpty(), "windres not found (package binutils-mingw-w64-x86-64)");
    QTemporaryDir Dir;
    const QString Res = Dir.filePath(u"version.res"_s);
    QProcess Windres;
    Windres.setProcessChannelMode(QProcess::MergedChannels);
    Windres.start(Compiler, {u"--preprocessor=cpp"_s, Script, u"-O"_s, u"res"_s, u"-o"_s, Res});
    QVERIFY(Windres.waitForFinished(60000));
    QVERIFY2(Windres.exitCode() == 0, Windres.readAll().constData());

    QFile File(Res);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QByteArray Compiled = File.readAll();
    const qsizetype Key =
        Compiled.indexOf(QByteArray("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32));
    QVERIFY(Key >= 6);
    const QByteArray Expected =
        Compiled.mid(Key - 6, qFromLittleEndian<std::uint16_t>(Compiled.constData() + Key - 6));

    QCOMPARE(ReadElfSection(Program, ".quenby_version"), std::optional<QByteArray>(Expected));
}

void TestVersionBlock::filesWithoutBlock()
{
    QTemporaryDir Dir;
    const QString Text = Dir.filePath(u"notes.txt"_s);
    QVERIFY(WriteFile(Text, "not an executable\n"));

    // The own executable cut inside its section headers.
    QFile Self(QCoreApplication::applicationFilePath());
    QVERIFY(Self.open(QIODevice::ReadOnly));
    const QByteArray Whole = Self.readAll();
    const QString Truncated = Dir.filePath(u"truncated"_s);
    QVERIFY(WriteFile(Truncated, Whole.left(Whole.size() - 100)));

    // A block whose declared length exceeds its section.
    QByteArray Short = BuildVersionBlock(ProgramValues());
    Short.chop(8);
    const QString Damaged = Dir.filePath(u"damaged"_s);
    QVERIFY(WriteFile(Damaged, CraftElf(true, false, ".quenby_version", Short)));

    for (const QString& Path : {Dir.filePath(u"missing"_s), Text, Truncated, Damaged}) {
        QCOMPARE(VersionInfo::GetSize(Path), 0u);
        std::vector<char> Buffer(4096);
        QVERIFY(!VersionInfo::Read(Path, std::uint32_t(Buffer.size()), Buffer.data()));
    }
}

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "TestVersionBlock.moc"
