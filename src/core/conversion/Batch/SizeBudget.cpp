/*
 * Estimates an MP3's size from its length, bitrate and pictures, and finds which albums a byte
 * budget leaves out. Such estimates can serve as the bytes of the files it weighs. The text
 * functions turn a typed size into bytes and bytes into readable text.
 */
#include "conversion/Batch/SizeBudget.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// LAME's average bitrates for music at -V 0 to -V 9.
constexpr std::array<int, 10> VbrBitrates = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};

constexpr std::int64_t HeadersAndTags = 4096;

} // namespace

int typicalBitrate(const EncoderSettings& encoder)
{
    if (encoder.mode == bmVBR)
        return VbrBitrates.at(static_cast<std::size_t>(std::clamp(encoder.value, 0, 9)));
    return encoder.value;
}

std::int64_t estimatedMp3Size(const SourceSummary& summary, const EncoderSettings& encoder,
                              const Mp3TagOptions& tagging)
{
    // Kilobits become bytes by 1000 / 8: 200 seconds at 245 kbit/s give 6,125,000 bytes, and the
    // margin makes that 6,737,500.
    const double audio = summary.seconds * typicalBitrate(encoder) * 1000.0 / 8.0 * 1.1;
    double pictures = 0.0;
    if (tagging.pictures)
        for (const SourceSummary::Picture& picture : summary.pictures) {
            double bytes = static_cast<double>(picture.bytes);
            if (picture.front && tagging.coverSize > 0 &&
                picture.side > static_cast<std::uint32_t>(tagging.coverSize)) {
                // The scale counts once per dimension: a side of 1200 cut to 600 leaves a quarter
                // of the bytes.
                const double scale = tagging.coverSize / static_cast<double>(picture.side);
                bytes *= scale * scale;
            }
            pictures += bytes;
        }
    return static_cast<std::int64_t>(std::ceil(audio + pictures)) + HeadersAndTags;
}

QStringList albumsOverBudget(const QList<BudgetedFile>& files, std::int64_t budget)
{
    QStringList albums;
    QHash<QString, std::int64_t> sizes;
    for (const BudgetedFile& file : files) {
        // Asked before the sum below inserts the key, so an album is listed once, at its first
        // file.
        if (!sizes.contains(file.album))
            albums.append(file.album);
        sizes[file.album] += file.bytes;
    }
    std::int64_t used = 0;
    for (qsizetype i = 0; i < albums.size(); ++i) {
        const std::int64_t size = sizes.value(albums[i]);
        // Subtracting avoids the overflow that used + size could meet.
        if (size > budget - used)
            return albums.mid(i);
        used += size;
    }
    return {};
}

std::int64_t readSizeText(const QString& text)
{
    QString number = text.trimmed().toUpper();
    // "IB" also ends in B, so it is tested first.
    const bool binaryUnit = number.endsWith(QStringLiteral("IB"));
    if (binaryUnit)
        number.chop(2);
    else if (number.endsWith(u'B'))
        number.chop(1);
    int shift = 0;
    static const QString Units = QStringLiteral("KMGT");
    // An "iB" needs its letter: "16iB" gives -1, while "16B" gives 16.
    if (!number.isEmpty() && Units.contains(number.back())) {
        shift = 10 * (static_cast<int>(Units.indexOf(number.back())) + 1);
        number.chop(1);
    } else if (binaryUnit)
        return -1;
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    // The limit is shifted down rather than the value up, so the test itself cannot overflow;
    // toLongLong alone would accept a leading plus.
    if (!ok || value < 0 || number.startsWith(u'+') ||
        value > (std::numeric_limits<std::int64_t>::max() >> shift))
        return -1;
    return static_cast<std::int64_t>(value) << shift;
}

QString sizeText(std::int64_t bytes)
{
    static const std::array<const char*, 5> Units = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    double value = static_cast<double>(bytes);
    // Stops at TiB, the last unit, however large the value; 1536 becomes 1.5 KiB.
    while (unit + 1 < Units.size() && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    const QString figure = std::floor(value) == value ? QString::number(static_cast<qint64>(value))
                                                      : QString::number(value, 'f', 1);
    return figure + u' ' + QString::fromLatin1(Units.at(unit));
}
