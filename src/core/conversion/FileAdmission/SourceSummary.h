#pragma once

#include "conversion/FileAdmission/Selection.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace quenby::flac {
struct Metadata;
}

// What a selection and a size budget need of a FLAC file, from one reading of its metadata.
struct SourceSummary
{
    bool readable = false;
    SelectionTags tags;
    double seconds = 0.0; // 0 when the stream does not tell its length
    struct Picture
    {
        bool front = false;     // a front cover
        std::int64_t bytes = 0; // its data
        std::uint32_t side = 0; // its longest side in pixels, as the file records it
    };
    QList<Picture> pictures; // when they were read
};

SourceSummary summarizeSource(const quenby::flac::Metadata& metadata);
// Reads the metadata of the FLAC file at path; its pictures only when pictures is set.
SourceSummary readSourceSummary(const QString& path, bool pictures);
