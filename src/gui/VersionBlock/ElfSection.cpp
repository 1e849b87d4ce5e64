/*
 * Finds a section by name in an ELF file and returns its bytes. readElfSection makes one ElfFile
 * per lookup; its section method first reads the identity bytes, which fix the word size and byte
 * order for the later field reads, then the file header, the name table and the section headers in
 * turn. File reads go through readAt, which may return fewer bytes than asked, so its callers
 * compare sizes before they use the data.
 */
#include "ElfSection.h"

#include <QByteArrayView>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint32_t SectionTypeNoBits = 8;  // SHT_NOBITS: occupies no space in the file
constexpr std::uint16_t ExtendedIndex = 0xFFFF; // SHN_XINDEX

// The header fields the lookup needs, with offset and size widened to 64 bits so that both ELF
// classes share one form.
struct SectionHeader
{
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfFile
{
public:
    explicit ElfFile(const QString& fileName) : FFile(fileName) {}

    // Opens the file itself, so an object serves a single call.
    std::optional<QByteArray> section(const QByteArray& wanted)
    {
        if (!FFile.open(QIODevice::ReadOnly) || !readIdentity())
            return std::nullopt;
        const QByteArray header = readAt(0, F64 ? 64 : 52);
        if (header.size() != (F64 ? 64 : 52))
            return std::nullopt;
        const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
        FSectionTableOffset = F64 ? get64(h + 0x28) : get32(h + 0x20);
        FSectionHeaderSize = get16(h + (F64 ? 0x3A : 0x2E));
        std::uint64_t count = get16(h + (F64 ? 0x3C : 0x30));
        std::uint32_t namesIndex = get16(h + (F64 ? 0x3E : 0x32));
        // Entries larger than the known layout are accepted, because the file's own entry size is
        // the stride through the table; smaller ones would make the headers read here overlap.
        if (FSectionTableOffset == 0 || FSectionHeaderSize < (F64 ? 64 : 40))
            return std::nullopt;

        // Files with very many sections keep the real count and name-table index in section 0.
        SectionHeader first;
        if (!readSectionHeader(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.size;
        if (namesIndex == ExtendedIndex)
            namesIndex = first.link;

        SectionHeader names;
        if (namesIndex >= count || !readSectionHeader(namesIndex, names))
            return std::nullopt;
        const std::optional<QByteArray> nameTable = contents(names);
        if (!nameTable)
            return std::nullopt;

        // Entry 0 is the reserved null section.
        for (std::uint64_t i = 1; i < count; ++i) {
            SectionHeader s;
            if (!readSectionHeader(i, s))
                return std::nullopt;
            // A name offset outside the table skips only this section, while an unreadable header
            // ends the whole search.
            if (s.name >= std::uint64_t(nameTable->size()))
                continue;
            const char* name = nameTable->constData() + s.name;
            // The name's length, bounded by the end of the table, must match first, so ".text"
            // does not match ".text.hot" and the comparison stays inside the table.
            if (qstrnlen(name, std::size_t(nameTable->size()) - s.name) == std::size_t(wanted.size()) &&
                wanted == QByteArrayView(name, wanted.size()))
                return contents(s);
        }
        return std::nullopt;
    }

private:
    bool readIdentity()
    {
        const QByteArray ident = readAt(0, 16);
        if (ident.size() != 16 || !ident.startsWith("\x7F"
                                                    "ELF"))
            return false;
        if (ident[4] != 1 && ident[4] != 2) // ELFCLASS32, ELFCLASS64
            return false;
        if (ident[5] != 1 && ident[5] != 2) // ELFDATA2LSB, ELFDATA2MSB
            return false;
        F64 = ident[4] == 2;
        FBigEndian = ident[5] == 2;
        return true;
    }

    bool readSectionHeader(std::uint64_t index, SectionHeader& out)
    {
        const QByteArray raw = readAt(FSectionTableOffset + index * FSectionHeaderSize, F64 ? 64 : 40);
        if (raw.size() != (F64 ? 64 : 40))
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
        out.name = get32(p);
        out.type = get32(p + 4);
        out.offset = F64 ? get64(p + 0x18) : get32(p + 0x10);
        out.size = F64 ? get64(p + 0x20) : get32(p + 0x14);
        out.link = get32(p + (F64 ? 0x28 : 0x18));
        return true;
    }

    std::optional<QByteArray> contents(const SectionHeader& s)
    {
        // The size is tested before it is subtracted, so the unsigned difference cannot wrap: in a
        // 1000-byte file a 200-byte section may start at 800 at the latest.
        if (s.type == SectionTypeNoBits || s.size > std::uint64_t(FFile.size()) ||
            s.offset > std::uint64_t(FFile.size()) - s.size)
            return std::nullopt;
        QByteArray data = readAt(s.offset, s.size);
        if (std::uint64_t(data.size()) != s.size)
            return std::nullopt;
        // An empty section gives an empty array, not nullopt.
        return data;
    }

    // Cuts the request off at the end of the file: 64 bytes asked for at offset 980 of 1000 give
    // 20.
    QByteArray readAt(std::uint64_t offset, std::uint64_t size)
    {
        if (offset > std::uint64_t(FFile.size()) || !FFile.seek(qint64(offset)))
            return {};
        return FFile.read(qint64(std::min<std::uint64_t>(size, std::uint64_t(FFile.size()) - offset)));
    }

    std::uint16_t get16(const unsigned char* p) const
    {
        return FBigEndian ? qFromBigEndian<std::uint16_t>(p) : qFromLittleEndian<std::uint16_t>(p);
    }
    std::uint32_t get32(const unsigned char* p) const
    {
        return FBigEndian ? qFromBigEndian<std::uint32_t>(p) : qFromLittleEndian<std::uint32_t>(p);
    }
    std::uint64_t get64(const unsigned char* p) const
    {
        return FBigEndian ? qFromBigEndian<std::uint64_t>(p) : qFromLittleEndian<std::uint64_t>(p);
    }

    QFile FFile;
    bool F64 = false;
    bool FBigEndian = false;
    std::uint64_t FSectionTableOffset = 0;
    std::uint64_t FSectionHeaderSize = 0;
};

} // namespace

std::optional<QByteArray> readElfSection(const QString& fileName, const QByteArray& sectionName)
{
    return ElfFile(fileName).section(sectionName);
}
