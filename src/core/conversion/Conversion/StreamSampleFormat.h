#pragma once

// The audio library's description of a stream read as the loudness code's sample format: for the
// parts that hook the decoded blocks, never for a header above the conversion.

#include "audio/AudioLibrary/bass.h"
#include "audio/Loudness/LoudnessMeter.h"

// How the blocks of the stream that info describes hold their samples.
inline SampleFormat streamSampleFormat(const BASS_CHANNELINFO& info)
{
    return (info.flags & BASS_SAMPLE_FLOAT) != 0 ? SampleFormat::Float32 : SampleFormat::Int16;
}
