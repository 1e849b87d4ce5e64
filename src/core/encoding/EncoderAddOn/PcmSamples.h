#pragma once

// The samples LAME encodes from a float stream. The `lame` program reads a WAV or AIFF file into
// 32-bit integers, the source's bits at the top, and encodes those; a float stream's samples
// (the source's divided by 2^(bits-1)) give back exactly those integers. One quirk is kept on
// purpose: for an unsigned 8-bit WAV, which is what a FLAC of 8 bits or fewer decodes to, the
// program fills the bits below the sample with 0x7F (the middle of the step), so sources of up
// to 8 bits get that fill here too and encode to the very bytes the program makes of them.

#include <cstddef>
#include <cstdint>

// count float samples of a source of sourceBits bits to the program's 32-bit integers. A 32-bit
// source's samples have been rounded to float already; LAME rounds the integers to float the
// same way, so the encoding is still the same.
void floatsToLameIntegers(const float* in, std::size_t count, unsigned sourceBits, std::int32_t* out);

// The bits of an AIFF sample that carries every bit of floatsToLameIntegers for a source of
// sourceBits bits: 16 up to 16 bits (the 8-bit fill above lives in the low byte), 24, or 32.
unsigned aiffBitsForSource(unsigned sourceBits);

// Writes the top bytes / 8 bytes of each of count integers, big-endian, to out.
void copyTopBytesBigEndian(const std::int32_t* in, std::size_t count, unsigned bytes, unsigned char* out);
