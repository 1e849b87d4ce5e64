#include "ElfSection.h"

#include <QByteArrayView>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint32_t SectionTypeNoBits = 8;  // SHT_NOBITS: occupies no space in the file
constexpr std::uint16_t ExtendedIndex = 0xFFFF; // SHN_XINDEX

struct SectionHeader
{
    std::uint32_t Name = 0;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
};

class ElfFile
{
public:
    explicit ElfFile(const QString& FileName) : FFile(FileName) {}

    std::optional<QByteArray> Section(const QByteArray& Wanted)
    {
        if (!FFile.open(QIODevice::ReadOnly) || !ReadIdentity())
            return std::nullopt;
        const QByteArray Header = ReadAt(0, F64 ? 64 : 52);
        if (Header.size() != (F64 ? 64 : 52))
            return std::nullopt;
        const auto* H = reinterpret_cast<const unsigned char*>(Header.constData());
        FSectionTableOffset = F64 ? Get64(H + 0x28) : Get32(H + 0x20);
        FSectionHeaderSize = Get16(H + (F64 ? 0x3A : 0x2E));
        std::uint64_t Count = Get16(H + (F64 ? 0x3C : 0x30));
        std::uint32_t NamesIndex = Get16(H + (F64 ? 0x3E : 0x32));
        if (FSectionTableOffset == 0 || FSectionHeaderSize < (F64 ? 64 : 40))
            return std::nullopt;

        // Files with very many sections keep the real count and name-table index in section 0.
        SectionHeader First;
        if (!ReadSectionHeader(0, First))
            return std::nullopt;
        if (Count == 0)
            Count = First.Size;
        if (NamesIndex == ExtendedIndex)
            NamesIndex = First.Link;

        SectionHeader Names;
        if (NamesIndex >= Count || !ReadSectionHeader(NamesIndex, Names))
            return std::nullopt;
        const std::optional<QByteArray> NameTable = Contents(Names);
        if (!NameTable)
            return std::nullopt;

        for (std::uint64_t I = 1; I < Count; ++I) {
            SectionHeader S;
            if (!ReadSectionHeader(I, S))
                return std::nullopt;
            if (S.Name >= std::uint64_t(NameTable->size()))
                continue;
            const char* Name = NameTable->constData() + S.Name;
            if (qstrnlen(Name, std::size_t(NameTable->size()) - S.Name) == std::size_t(Wanted.size()) &&
                Wanted == QByteArrayView(Name, Wanted.size()))
                return Contents(S);
        }
        return std::nullopt;
    }

private:
    bool ReadIdentity()
    {
        const QByteArray Ident = ReadAt(0, 16);
        if (Ident.size() != 16 || !Ident.startsWith("\x7F"
                                                    "ELF"))
            return false;
        if (Ident[4] != 1 && Ident[4] != 2) // ELFCLASS32, ELFCLASS64
            return false;
        if (Ident[5] != 1 && Ident[5] != 2) // ELFDATA2LSB, ELFDATA2MSB
            return false;
        F64 = Ident[4] == 2;
        FBigEndian = Ident[5] == 2;
        return true;
    }

    bool ReadSectionHeader(std::uint64_t Index, SectionHeader& Out)
    {
        const QByteArray Raw = ReadAt(FSectionTableOffset + Index * FSectionHeaderSize, F64 ? 64 : 40);
        if (Raw.size() != (F64 ? 64 : 40))
            return false;
        const auto* P = reinterpret_cast<const unsigned char*>(Raw.constData());
        Out.Name = Get32(P);
        Out.Type = Get32(P + 4);
        Out.Offset = F64 ? Get64(P + 0x18) : Get32(P + 0x10);
        Out.Size = F64 ? Get64(P + 0x20) : Get32(P + 0x14);
        Out.Link = Get32(P + (F64 ? 0x28 : 0x18));
        return true;
    }

    std::optional<QByteArray> Contents(const SectionHeader& S)
    {
        if (S.Type == SectionTypeNoBits || S.Size > std::uint64_t(FFile.size()) ||
            S.Offset > std::uint64_t(FFile.size()) - S.Size)
            return std::nullopt;
        QByteArray Data = ReadAt(S.Offset, S.Size);
        if (std::uint64_t(Data.size()) != S.Size)
            return std::nullopt;
        return Data;
    }

    QByteArray ReadAt(std::uint64_t Offset, std::uint64_t Size)
    {
        if (Offset > std::uint64_t(FFile.size()) || !FFile.seek(qint64(Offset)))
            return {};
        return FFile.read(qint64(std::min<std::uint64_t>(Size, std::uint64_t(FFile.size()) - Offset)));
    }

    std::uint16_t Get16(const unsigned char* P) const
    {
        return FBigEndian ? qFromBigEndian<std::uint16_t>(P) : qFromLittleEndian<std::uint16_t>(P);
    }
    std::uint32_t Get32(const unsigned char* P) const
    {
        return FBigEndian ? qFromBigEndian<std::uint32_t>(P) : qFromLittleEndian<std::uint32_t>(P);
    }
    std::uint64_t Get64(const unsigned char* P) const
    {
        return FBigEndian ? qFromBigEndian<std::uint64_t>(P) : qFromLittleEndian<std::uint64_t>(P);
    }

    QFile FFile;
    bool F64 = false;
    bool FBigEndian = false;
    std::uint64_t FSectionTableOffset = 0;
    std::uint64_t FSectionHeaderSize = 0;
};

} // namespace

std::optional<QByteArray> ReadElfSection(const QString& FileName, const QByteArray& SectionName)
{
    return ElfFile(FileName).Section(SectionName);
}
