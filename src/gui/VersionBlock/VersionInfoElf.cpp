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
std::optional<QByteArray> readBlock(const QString& fileName)
{
    std::optional<QByteArray> block = readElfSection(fileName, QByteArray(VersionBlockSectionName));
    if (!block || block->size() < 6 || qFromLittleEndian<std::uint16_t>(block->constData()) > block->size())
        return std::nullopt;
    return block;
}

} // namespace

std::uint32_t getSize(const QString& fileName)
{
    const std::optional<QByteArray> block = readBlock(fileName);
    return block ? std::uint32_t(block->size()) : 0;
}

bool read(const QString& fileName, std::uint32_t size, void* data)
{
    const std::optional<QByteArray> block = readBlock(fileName);
    if (!block || size < std::uint32_t(block->size()))
        return false;
    std::memcpy(data, block->constData(), std::size_t(block->size()));
    return true;
}

bool query(const void* block, const QString& subBlock, const void** value, std::uint32_t* length)
{
    // Like VerQueryValueW, the block's own length bounds the search.
    const std::size_t blockSize = qFromLittleEndian<std::uint16_t>(block);
    return queryVersionBlock(block, blockSize, subBlock, value, length);
}

} // namespace VersionInfo
