#pragma once

#include <cstdint>
#include <cstdio>

namespace quenby::pcm {

// Whether the audio chunk of a WAV or AIFF file ("data", "SSND") ends past the end of the file:
// the file was cut short, by a copy that did not finish, say. libsndfile then decodes what is
// there without a word; the decoder reports it as damage instead. Reads file from its start and
// leaves its position anywhere. False as well when the chunk's size is a stand-in for "unknown"
// (0, or all bits set, as a recorder that could not seek back writes it), or no such chunk is found.
bool audioChunkCutShort(std::FILE* file);

} // namespace quenby::pcm
