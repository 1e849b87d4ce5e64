#pragma once

// Writing the MP3 into a file that is already open. One implementation per platform.

#include <cstddef>
#include <cstdint>
#include <string>

// Writes all of length bytes of data at offset of the open descriptor (on Windows a C runtime
// descriptor). False, with the system's reason (UTF-8), when the file takes fewer (a full disk).
bool writeAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length, std::string& reason);

// The same, for a write back over bytes written before (the LAME/Info frame at the start): through
// an open of its own of the file descriptor is open on, where the system gives one. fusefat loses
// a write into a file's last, partly filled cluster through the open that wrote that cluster
// (TemporaryOutput.h), and an MP3 shorter than one cluster is all last cluster.
bool rewriteAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length,
               std::string& reason);
