#pragma once

#include <QString>

#include <cstdint>

// The three version-information operations of Windows (GetFileVersionInfoSizeW,
// GetFileVersionInfoW, VerQueryValueW) for an executable file on disk. On Windows they are the
// system's; elsewhere they read the block the build embedded in the executable file.
namespace VersionInfo {

// Size of the file's version information; 0 when the file has none or cannot be read.
std::uint32_t getSize(const QString& fileName);

// Reads Size bytes of the file's version information into Data.
bool read(const QString& fileName, std::uint32_t size, void* data);

// Looks SubBlock up in a buffer filled by Read (see QueryVersionBlock for paths and lengths).
bool query(const void* block, const QString& subBlock, const void** value, std::uint32_t* length);

} // namespace VersionInfo
