/*
 * Compares a folder's available space with a fixed threshold, without throwing.
 */
#include "conversion/Conversion/DiskSpace.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::uintmax_t FullDiskRoom = std::uintmax_t(1) << 20;

} // namespace

bool isDiskFull(const Path& folder)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder.native(), error);
    // The all-ones value is how std::filesystem::space reports an undeterminable figure.
    return !error && space.available != static_cast<std::uintmax_t>(-1) && space.available < FullDiskRoom;
}
