#pragma once

// Writing the MP3 into a file that is already open. One implementation per platform.

#include <cstddef>
#include <cstdint>
#include <string>

// Writes all of length bytes of data at offset of the open descriptor (on Windows a C runtime
// descriptor). False, with the system's reason (UTF-8), when the file takes fewer (a full disk).
bool writeAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length, std::string& reason);
