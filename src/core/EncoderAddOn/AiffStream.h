#pragma once

// The encoder learns the sample format from an AIFF header written ahead of the samples: 16-bit
// signed big-endian samples, the stream's channels and rate, and its length in sample frames when
// the stream tells it, so that the encoder's own figures are right. An unknown length is stated as
// such, and the encoder then reads to the end of its input.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t AiffHeaderSize = 54;

// The most sample frames a header can state; a longer stream is stated as of unknown length.
inline constexpr std::uint64_t LargestStatedLength = 0xFFFFFFFE;

// sampleFrames 0 means "unknown". The encoder stops reading after a stated length: what follows
// is lost, so it must be the whole stream.
std::array<unsigned char, AiffHeaderSize> makeAiffHeader(unsigned channels, unsigned sampleRate,
                                                         std::uint64_t sampleFrames);

// Copies length bytes of native-endian 16-bit samples to out as big-endian samples; length is even.
void copyAsBigEndian16(const unsigned char* in, std::size_t length, unsigned char* out);
