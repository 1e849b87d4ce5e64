// The version block: its layout and lookup, and reading it back from executable files on disk.

#include "ElfSection.h"
#include "FileContents.h"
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

// The names and values here are the ones that lookup_data() and craftedElfFiles() expect back, so
// a change in one place needs the same change in the others.
VersionBlockValues programValues()
{
    VersionBlockValues values;
    values.fileVersion = {1, 4, 0, 0};
    values.productVersion = {1, 4, 0, 0};
    values.strings = {{u"CompanyName"_s, u"Vellmore"_s},
                      {u"FileVersion"_s, u"1.4.0.0"_s},
                      {u"LegalCopyright"_s, u"Copyright (c) Vellmore"_s},
                      {u"ProductVersion"_s, u"1.4"_s}};
    return values;
}

// A text value as VerQueryValueW hands it out: Length characters, the last one the terminator.
QString text(const void* value, std::uint32_t length)
{
    // An empty value has no terminator to look at, and length - 1 would wrap round to 4294967295.
    if (length == 0)
        return {};
    const auto* chars = static_cast<const char16_t*>(value);
    // A missing terminator comes back as a marker text, so the caller's comparison fails visibly.
    // "1.4" arrives with length 4: chars[3] must be nul, and three characters go into the result.
    if (chars[length - 1] != 0)
        return u"<unterminated>"_s;
    return QString::fromUtf16(chars, length - 1);
}

std::uint32_t dword(const QByteArray& bytes, qsizetype offset)
{
    // The offset is not checked, so the caller must have made sure of offset + 4 bytes;
    // fixedPartAndTranslation() compares the length with 52 before it reads up to byte 23.
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

// A minimal ELF file: the header, the section-name table, one section with Contents, and the
// section headers (null, names, that section).
QByteArray craftElf(bool is64, bool bigEndian, const QByteArray& sectionName, const QByteArray& contents)
{
    QByteArray out;
    auto put = [&](qsizetype offset, quint64 value, int bytes) {
        if (out.size() < offset + bytes)
            out.resize(offset + bytes, '\0');
        for (int i = 0; i < bytes; ++i) {
            // For the two-byte value 3, big-endian shifts are 8 and then 0, giving 00 03;
            // little-endian shifts are 0 and then 8, giving 03 00.
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out[offset + i] = char((value >> shift) & 0xFF);
        }
    };
    const int headerSize = is64 ? 64 : 52;
    const int entrySize = is64 ? 64 : 40;
    const QByteArray names = QByteArray(1, '\0') + ".shstrtab" + '\0' + sectionName + '\0';
    const qsizetype namesOffset = headerSize;
    const qsizetype contentsOffset = namesOffset + names.size();
    // Rounds the table up to a multiple of 8, so an end at 91 gives 96. The contents themselves
    // are not aligned: in a 64-bit file with the section name ".quenby_version" they start at 64 +
    // 27 = 91.
    const qsizetype tableOffset = (contentsOffset + contents.size() + 7) & ~qsizetype(7);

    // The zero fill also supplies the null section header at index 0, which no section() call
    // writes, and the header fields that are not set below.
    out.resize(tableOffset + 3 * entrySize, '\0');
    // The literal is split because E is a hex digit: written in one piece, the escape would take
    // it in as \x7FE.
    out.replace(0, 4,
                "\x7F"
                "ELF");
    // Bytes 4 to 6 are the ELF class, the byte order and the format version. They are single
    // bytes, so they do not depend on the byte order that put() applies.
    out[4] = char(is64 ? 2 : 1);
    out[5] = char(bigEndian ? 2 : 1);
    out[6] = 1;
    out.replace(namesOffset, names.size(), names);
    out.replace(contentsOffset, contents.size(), contents);
    // These four fields lead a reader to the sections: the table's offset, the size of an entry,
    // the number of entries (3) and the index of the names table (1).
    put(is64 ? 0x28 : 0x20, quint64(tableOffset), is64 ? 8 : 4);
    put(is64 ? 0x3A : 0x2E, quint64(entrySize), 2);
    put(is64 ? 0x3C : 0x30, 3, 2);
    put(is64 ? 0x3E : 0x32, 1, 2);
    auto section = [&](int index, quint32 name, quint32 type, qsizetype offset, qsizetype size) {
        const qsizetype at = tableOffset + index * entrySize;
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + (is64 ? 0x18 : 0x10), quint64(offset), is64 ? 8 : 4);
        put(at + (is64 ? 0x20 : 0x14), quint64(size), is64 ? 8 : 4);
    };
    // The second argument is the name's offset in names: 1 skips the leading nul, and 11 also
    // skips the nine characters of ".shstrtab" and their nul.
    section(1, 1, 3 /* SHT_STRTAB */, namesOffset, names.size());
    section(2, 11, 1 /* SHT_PROGBITS */, contentsOffset, contents.size());
    return out;
}

// The three operations as the About box chains them; an empty result when any of them fails.
QString readString(const QString& fileName, const QString& name)
{
    // The size must come first, because it sets the buffer that read() fills and query() then
    // searches.
    const std::uint32_t size = VersionInfo::getSize(fileName);
    if (size == 0)
        return {};
    std::vector<char> buffer(size);
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!VersionInfo::read(fileName, size, buffer.data()) ||
        !VersionInfo::query(buffer.data(), u"\\StringFileInfo\\040904E4\\"_s + name, &value, &length))
        return {};
    // text() copies the characters while buffer is still alive, so the result does not depend on
    // it.
    return text(value, length);
}

} // namespace

// Qt Test runs each of these slots as a test, and one with a _data partner once for each row that
// partner adds. The first tests query a block in memory; the later ones go through files, so a
// failure in both groups points at the block format rather than at the file reading.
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
    // In the rows not to be found, Value is only a filler, since lookup() compares the text just
    // for the others.
    QTest::newRow("missing string") << u"\\StringFileInfo\\040904E4\\Comments"_s << false << QString();
    // The match is case-sensitive: 040904e4 must miss although the table 040904E4 exists.
    QTest::newRow("table in lower case")
        << u"\\StringFileInfo\\040904e4\\ProductVersion"_s << false << QString();
    QTest::newRow("other table") << u"\\StringFileInfo\\040704B0\\ProductVersion"_s << false << QString();
    // A string is reached only through its table, so a path that leaves out the table level must
    // miss even though the name exists further down.
    QTest::newRow("string at the wrong level") << u"\\StringFileInfo\\ProductVersion"_s << false << QString();
}

void TestVersionBlock::lookup()
{
    QFETCH(QString, SubBlock);
    QFETCH(bool, Found);
    QFETCH(QString, Value);

    const QByteArray block = buildVersionBlock(programValues());
    const void* result = nullptr;
    std::uint32_t length = 0;
    QCOMPARE(queryVersionBlock(block.constData(), std::size_t(block.size()), SubBlock, &result, &length),
             Found);
    if (Found)
        QCOMPARE(text(result, length), Value);
}

void TestVersionBlock::fixedPartAndTranslation()
{
    const QByteArray block = buildVersionBlock(programValues());
    // The block opens with its own total length as a 16-bit little-endian number, and that total
    // is a whole number of dwords.
    QCOMPARE(qFromLittleEndian<std::uint16_t>(block.constData()), block.size());
    QCOMPARE(block.size() % 4, 0);

    const void* value = nullptr;
    std::uint32_t length = 0;
    // A lone backslash names the root, whose value is the fixed part.
    QVERIFY(queryVersionBlock(block.constData(), std::size_t(block.size()), u"\\"_s, &value, &length));
    QCOMPARE(length, 52u);
    const QByteArray fixed(static_cast<const char*>(value), length);
    QCOMPARE(dword(fixed, 0), 0xFEEF04BDu);
    // Each version is two dwords with the more significant part in the upper half: 1 and 4 give 1
    // << 16 | 4 = 0x00010004.
    QCOMPARE(dword(fixed, 8), 0x00010004u);  // file version 1.4 ...
    QCOMPARE(dword(fixed, 12), 0u);          // ... .0.0
    QCOMPARE(dword(fixed, 16), 0x00010004u); // product version
    QCOMPARE(dword(fixed, 20), 0u);

    // The trailing delimiter names no further level.
    for (const QString& path : {u"\\VarFileInfo\\Translation"_s, u"\\VarFileInfo\\Translation\\"_s}) {
        QVERIFY(queryVersionBlock(block.constData(), std::size_t(block.size()), path, &value, &length));
        QCOMPARE(length, 4u);
        const auto* words = static_cast<const unsigned char*>(value);
        // Language first, then code page: together they spell 040904E4, the name of the string
        // table the lookups use.
        QCOMPARE(qFromLittleEndian<std::uint16_t>(words), 0x0409);
        QCOMPARE(qFromLittleEndian<std::uint16_t>(words + 2), 0x04E4);
    }
}

void TestVersionBlock::damagedBlockNeverReadsOutside()
{
    const QByteArray whole = buildVersionBlock(programValues());
    const QString path = u"\\StringFileInfo\\040904E4\\ProductVersion"_s;
    // Cut short at every length: the declared sizes no longer fit, and the lookup must refuse
    // rather than follow them.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        // Copying each cut into a buffer of exactly its size means that a read past the end leaves
        // the allocation, instead of landing unnoticed in the rest of the whole block.
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
        const void* value = nullptr;
        std::uint32_t length = 0;
        QVERIFY2(!queryVersionBlock(cut.data(), cut.size(), path, &value, &length),
                 qPrintable(QString::number(size)));
    }
    // A node that claims more than its parent holds.
    QByteArray bad = whole;
    // A node's key follows three 16-bit fields, so the node starts 6 bytes before its name. If the
    // name is not found, the result is -7 and the next check stops the test.
    const qsizetype stringFileInfo = bad.indexOf(QByteArray("S\0t\0r\0i\0n\0g\0F", 13)) - 6;
    QVERIFY(stringFileInfo > 0);
    // The node's first field is its length. It now claims the size of the whole block although the
    // node starts stringFileInfo bytes into it, so its end lies that far beyond the root's.
    qToLittleEndian(std::uint16_t(bad.size()), bad.data() + stringFileInfo);
    const void* value = nullptr;
    std::uint32_t length = 0;
    QVERIFY(!queryVersionBlock(bad.constData(), std::size_t(bad.size()), path, &value, &length));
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
    QTemporaryDir dir;
    const QString path = dir.filePath(u"program"_s);
    // The same block goes into all four files; only the ELF structures around it change width and
    // byte order.
    const QByteArray contents = buildVersionBlock(programValues());
    QVERIFY(writeFile(path, craftElf(Is64, BigEndian, ".quenby_version", contents)));
    QCOMPARE(readElfSection(path, ".quenby_version"), std::optional<QByteArray>(contents));
    QCOMPARE(readString(path, u"ProductVersion"_s), u"1.4"_s);

    // A section of another name is not the block.
    QVERIFY(writeFile(path, craftElf(Is64, BigEndian, ".quenby_versionx", contents)));
    // The wanted name is a prefix of this one, so a comparison that stopped at the wanted name's
    // length would report a block here.
    QCOMPARE(VersionInfo::getSize(path), 0u);
}

void TestVersionBlock::ownExecutable()
{
    // This test program is built with a block, like the real program.
    const QString self = QCoreApplication::applicationFilePath();
    QVERIFY(VersionInfo::getSize(self) > 0);
    // The expected texts come from macros set by the build, not from programValues().
    QCOMPARE(readString(self, u"ProductVersion"_s), QStringLiteral(QUENBY_EXPECTED_PRODUCT_VERSION));
    QCOMPARE(readString(self, u"FileVersion"_s), QStringLiteral(QUENBY_EXPECTED_FILE_VERSION));

    // Installing with --strip keeps sections; only symbols go.
    const QString strip = QStandardPaths::findExecutable(u"strip"_s);
    if (strip.isEmpty())
        QSKIP("strip is not installed");
    QTemporaryDir dir;
    const QString stripped = dir.filePath(u"stripped"_s);
    // With -o the result goes into a copy, so the running executable stays as it is.
    QCOMPARE(QProcess::execute(strip, {u"-o"_s, stripped, self}), 0);
    QCOMPARE(readString(stripped, u"ProductVersion"_s), QStringLiteral(QUENBY_EXPECTED_PRODUCT_VERSION));
}

void TestVersionBlock::sameBytesAsResourceCompiler_data()
{
    QTest::addColumn<QString>("Program");
    QTest::addColumn<QString>("Script");
    // Each row pairs a built program with the resource script whose compiled block it must match.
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

    // The prefixed tool is preferred and plain windres is the fallback. Having neither fails the
    // test, unlike a missing strip, which only skips the rest of its test.
    QString compiler = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-windres"_s);
    if (compiler.isEmpty())
        compiler = QStandardPaths::findExecutable(u"windres"_s);
    QVERIFY2(!compiler.isEmpty(), "windres not found (package binutils-mingw-w64-x86-64)");
    QTemporaryDir dir;
    const QString res = dir.filePath(u"version.res"_s);
    QProcess windres;
    // Merging the channels puts the compiler's error output into the failure message below.
    windres.setProcessChannelMode(QProcess::MergedChannels);
    windres.start(compiler, {u"--preprocessor=cpp"_s, Script, u"-O"_s, u"res"_s, u"-o"_s, res});
    QVERIFY(windres.waitForFinished(60000));
    QVERIFY2(windres.exitCode() == 0, windres.readAll().constData());

    QFile file(res);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray compiled = file.readAll();
    // The compiled file holds more than the block, so the block is found by its key in UTF-16: 15
    // characters and a nul, 32 bytes.
    const qsizetype key =
        compiled.indexOf(QByteArray("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32));
    // The three 16-bit fields before the key need 6 bytes; this also rejects the -1 of a failed
    // search.
    QVERIFY(key >= 6);
    // The length in the block's first field decides where it ends, which leaves out whatever
    // follows it in the file.
    const QByteArray expected =
        compiled.mid(key - 6, qFromLittleEndian<std::uint16_t>(compiled.constData() + key - 6));

    QCOMPARE(readElfSection(Program, ".quenby_version"), std::optional<QByteArray>(expected));
}

void TestVersionBlock::filesWithoutBlock()
{
    QTemporaryDir dir;
    const QString text = dir.filePath(u"notes.txt"_s);
    QVERIFY(writeFile(text, "not an executable\n"));

    // The own executable cut inside its section headers.
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    const QByteArray whole = self.readAll();
    const QString truncated = dir.filePath(u"truncated"_s);
    QVERIFY(writeFile(truncated, whole.left(whole.size() - 100)));

    // A block whose declared length exceeds its section.
    QByteArray overlong = buildVersionBlock(programValues());
    // The first field still states the full size, while the section now ends 8 bytes earlier.
    overlong.chop(8);
    const QString damaged = dir.filePath(u"damaged"_s);
    QVERIFY(writeFile(damaged, craftElf(true, false, ".quenby_version", overlong)));

    for (const QString& path : {dir.filePath(u"missing"_s), text, truncated, damaged}) {
        QCOMPARE(VersionInfo::getSize(path), 0u);
        std::vector<char> buffer(4096);
        // read() gets a roomy buffer even though getSize() has just returned 0, so it has to
        // refuse by itself and cannot lean on the caller's check.
        QVERIFY(!VersionInfo::read(path, std::uint32_t(buffer.size()), buffer.data()));
    }
}

// The tests need an application object for applicationFilePath(), but no GUI.
QTEST_GUILESS_MAIN(TestVersionBlock)
#include "TestVersionBlock.moc"
