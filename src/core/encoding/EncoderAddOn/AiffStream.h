#pragma once

// The encoder learns the sample format from an AIFF header written ahead of the samples: signed
// big-endian samples of 16 bits (or more, see PcmSamples.h), the stream's channels and rate, and a
// length stated as unknown so that the encoder reads to the end of its input (the length of a
// stream is not always known).

#include <array>
#include <cstddef>

inline constexpr std::size_t AiffHeaderSize = 54;

std::array<unsigned char, AiffHeaderSize> makeAiffHeader(unsigned channels, unsigned sampleRate,
                                                         unsigned bitsPerSample = 16);

// Copies length bytes of native-endian 16-bit samples to out as big-endian samples; length is even.
void copyAsBigEndian16(const unsigned char* in, std::size_t length, unsigned char* out);
