#pragma once

#include <QString>

#include <cstdint>

// The three version-information operations of Windows (GetFileVersionInfoSizeW,
// GetFileVersionInfoW, VerQueryValueW) for an executable file on disk. On Windows they are the
// system's; elsewhere they read the block the build embedded in the executable file.
namespace VersionInfo {

// Size of the file's version information; 0 when the file has none or cannot be read.
std::uint32_t GetSize(const QString& FileName);

// Reads Size bytes of the file's version information into Data.
bool Read(const QString& FileName, std::uint32_t Size, void* Data);

// Looks SubBlock up in a buffer filled by Read (see QueryVersionBlock for paths and lengths).
bool Query(const void* Block, const QString& SubBlock, const void** Value, std::uint32_t* Length);

} // namespace VersionInfo
