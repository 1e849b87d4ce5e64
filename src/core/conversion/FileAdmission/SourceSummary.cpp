/*
 * Boils FLAC metadata down to tags and plain numbers; readSourceSummary reads the file and hands
 * the result to summarizeSource, which needs only metadata already in memory.
 */
#include "conversion/FileAdmission/SourceSummary.h"

#include "audio/FlacMetadata/FlacMetadata.h"
#include "platform/Paths/NativePath.h"

#include <algorithm>

SourceSummary summarizeSource(const quenby::flac::Metadata& metadata)
{
    SourceSummary summary;
    summary.readable = metadata.readable();
    summary.tags = selectionTags(metadata.comments);
    // Without stream info, or with a rate of 0, seconds keeps its 0 and nothing is divided; 441000
    // samples at 44100 Hz give 10.0.
    if (metadata.streamInfo && metadata.streamInfo->sampleRate > 0)
        summary.seconds =
            static_cast<double>(metadata.streamInfo->totalSamples) / metadata.streamInfo->sampleRate;
    // Type 3 is the front cover in FLAC's picture types.
    for (const quenby::flac::Picture& picture : metadata.pictures)
        summary.pictures.append({picture.type == 3, static_cast<std::int64_t>(picture.data.size()),
                                 std::max(picture.width, picture.height)});
    return summary;
}

SourceSummary readSourceSummary(const QString& path, bool pictures)
{
    using quenby::flac::PictureChoice;
    return summarizeSource(quenby::flac::readMetadata(encodeFileName(path).constData(),
                                                      pictures ? PictureChoice::Read : PictureChoice::Skip));
}
