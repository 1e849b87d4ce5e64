#pragma once

// The ELF section that carries the version block in the executable file.
inline constexpr char VersionBlockSectionName[] = ".quenby_version";
