#pragma once

#include <cstdio>

namespace quenby::flac {

enum class Container
{
    None,   // not FLAC
    Native, // "fLaC" stream, possibly behind ID3v2 tags, or a stream that starts at a frame
    Ogg,    // FLAC in Ogg
};

// Looks at the start of the file to tell whether libFLAC should be given it at all. libFLAC would
// otherwise scan a file of any kind for something that looks like a frame.
// Leaves the file position anywhere.
Container probeContainer(std::FILE* file);

} // namespace quenby::flac
