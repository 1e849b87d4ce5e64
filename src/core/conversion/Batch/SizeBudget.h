#pragma once

// Filling a copy up to a size (quenby-cli --max-size): whole albums, the files of one folder, in
// the order the sources come, until the next album does not fit. An album's size is what its MP3s
// take: the size of an MP3 that already stands for a file, otherwise an estimate made before
// encoding.

#include "conversion/FileAdmission/SourceSummary.h"
#include "encoding/Sonvale.LAME/Sonvale.Types.h"
#include "tags/Tags/Mp3Tags.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The average bitrate in kbit/s that LAME's setting typically gives music: for a variable bitrate
// LAME's own figures (245 kbit/s at quality 0 down to 65 at 9), otherwise the bitrate asked for.
int typicalBitrate(const EncoderSettings& encoder);

// The estimated size of the MP3 of a FLAC file, on the high side so that an album that fits by the
// estimate rarely fails to fit once it is made: its length at the typical bitrate and a tenth more,
// 4 KiB for the frame headers and the tags, and the pictures the tags carry (a front cover larger
// than tagging.coverSize as scaled down, its bytes shrinking with its area).
std::int64_t estimatedMp3Size(const SourceSummary& summary, const EncoderSettings& encoder,
                              const Mp3TagOptions& tagging);

struct BudgetedFile
{
    QString album;      // its folder
    std::int64_t bytes; // its MP3's size, found or estimated
};

// The albums of files (in the files' order) that are left out of budget bytes: the first album
// that does not fit in what the albums before it leave, and every album after it.
QStringList albumsOverBudget(const QList<BudgetedFile>& files, std::int64_t budget);

// Size as --max-size spells it: a whole number of bytes, or followed by K, M, G or T (powers of
// 1024, letters in any case, an optional "B" or "iB" after them: 16G, 500MiB). -1 when it is none.
std::int64_t readSizeText(const QString& text);
// Bytes as a size for a person: "16 GiB", "500 MiB", "1.5 GiB".
QString sizeText(std::int64_t bytes);
