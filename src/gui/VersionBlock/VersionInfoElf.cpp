#include "VersionInfo.h"

#include "ElfSection.h"
#include "VersionBlockFormat.h"
#include "VersionBlockSection.h"

#include <QtEndian>

#include <cstring>

namespace VersionInfo {

namespace {

// The section's bytes when they hold a whole block: at least a node header, and no shorter than
// the length the block declares, so that Query never reads past what Read copied.
std::optional<QByteArray> ReadBlock(const QString& FileName)
{
    std::optional<QByteArray> Block = ReadElfSection(FileName, QByteArray(VersionBlockSectionName));
    if (!Block || Block->size() < 6 || qFromLittleEndian<std::uint16_t>(Block->constData()) > Block->size())
        return std::nullopt;
    return Block;
}

} // namespace

std::uint32_t GetSize(const QString& FileName)
{
    const std::optional<QByteArray> Block = ReadBlock(FileName);
    return Block ? std::uint32_t(Block->size()) : 0;
}

bool Read(const QString& FileName, std::uint32_t Size, void* Data)
{
    const std::optional<QByteArray> Block = ReadBlock(FileName);
    if (!Block || Size < std::uint32_t(Block->size()))
        return false;
    std::memcpy(Data, Block->constData(), std::size_t(Block->size()));
    return true;
}

bool Query(const void* Block, const QString& SubBlock, const void** Value, std::uint32_t* Length)
{
    // Like VerQueryValueW, the block's own length bounds the search.
    const std::size_t BlockSize = qFromLittleEndian<std::uint16_t>(Block);
    return QueryVersionBlock(Block, BlockSize, SubBlock, Value, Length);
}

} // namespace VersionInfo
