#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>

// The Windows version-information block (VS_VERSIONINFO) as bytes: a fixed part with the file and
// product version, a translation table under "\VarFileInfo\Translation" and one string table under
// "\StringFileInfo\<language><code page>". Windows keeps it in a resource; elsewhere the program
// carries the same bytes in its executable file, so the About box reads one structure everywhere.

struct VersionBlockValues
{
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::uint16_t language = 0x0409;        // English (United States)
    std::uint16_t codePage = 0x04E4;        // 1252
    QList<QPair<QString, QString>> strings; // name and value, in the order they are stored
};

// Lays the block out as a resource compiler does: UTF-16 little-endian keys and texts, every
// node aligned to four bytes.
QByteArray buildVersionBlock(const VersionBlockValues& values);

// Looks a value up the way VerQueryValueW does. SubBlock is a path of keys separated by
// backslashes ("\" alone is the fixed part); empty levels are ignored, keys are compared exactly.
// Value points into Block; Length counts 16-bit characters (with the terminating zero) for texts
// and bytes for binary values. Every node is checked against the sizes the block declares, so a
// damaged block gives false and never a read outside it.
bool queryVersionBlock(const void* block, std::size_t blockSize, const QString& subBlock, const void** value,
                       std::uint32_t* length);

// "1.4.0.0" -> {1, 4, 0, 0}; missing parts are 0.
std::array<std::uint16_t, 4> parseVersionNumber(const QString& text);
