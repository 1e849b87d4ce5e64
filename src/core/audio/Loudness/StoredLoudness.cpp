/*
 * Packs a meter's loudness, peak and gating block energies into one line of text, and reads it
 * back so that several files can be gated together without their audio. Energies become integer
 * levels, then differences, then variable-length bytes in base64; decoding undoes these steps in
 * reverse and refuses the whole text at the first thing out of form. The levels are rounded, so
 * energies come back close to the originals, not identical.
 */
#include "audio/Loudness/StoredLoudness.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString Version = QStringLiteral("1");

} // namespace

std::optional<Loudness> StoredLoudness::loudness() const
{
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, peak};
}

StoredLoudness storedLoudnessOf(const LoudnessMeter& meter)
{
    const std::optional<Loudness> measured = meter.loudness();
    // The peak is taken from the meter itself, so it is kept even when nothing passed the gate and
    // there is no loudness.
    return StoredLoudness{measured ? std::optional<double>(measured->lufs) : std::nullopt, meter.peak(),
                          meter.blocks()};
}

QString encodeStoredLoudness(const StoredLoudness& stored)
{
    // Each energy in hundredths of a dB, as the difference from the one before (zigzag, then 7
    // bits a byte): a block differs little from the one before, so most take a byte or two.
    QByteArray energies;
    energies.reserve(static_cast<qsizetype>(stored.blocks.size() * 2));
    std::int64_t previous = 0;
    for (const float energy : stored.blocks) {
        // An energy of 0.01 gives -2000. The floor keeps log10 away from zero, whose minus
        // infinity has no integer value.
        const auto level =
            static_cast<std::int64_t>(std::llround(1000.0 * std::log10(std::max(energy, 1e-30F))));
        const std::int64_t difference = level - previous;
        previous = level;
        // Zigzag keeps small differences of either sign small: 0, -1, 1, -2 become 0, 1, 2, 3. A
        // first level of -2000 becomes 3999, written low bits first as 0x9F 0x1F; the high bit
        // says that another byte follows.
        auto zigzag = static_cast<std::uint64_t>(difference < 0 ? -2 * difference - 1 : 2 * difference);
        while (zigzag >= 0x80) {
            energies.append(static_cast<char>((zigzag & 0x7F) | 0x80));
            zigzag >>= 7;
        }
        energies.append(static_cast<char>(zigzag));
    }
    // Enough digits that the file's own figures read back as they were measured.
    return QStringList{Version, stored.lufs ? QString::number(*stored.lufs, 'g', 17) : QStringLiteral("-"),
                       QString::number(stored.peak, 'g', 17), QString::fromLatin1(energies.toBase64())}
        .join(u' ');
}

std::optional<StoredLoudness> decodeStoredLoudness(const QString& text)
{
    const QStringList parts = text.split(u' ');
    // split keeps empty parts, so a file without blocks, whose text ends in a space, still has
    // four.
    if (parts.size() != 4 || parts[0] != Version)
        return std::nullopt;
    StoredLoudness stored;
    bool ok = true;
    if (parts[1] != QStringLiteral("-")) {
        stored.lufs = parts[1].toDouble(&ok);
        if (!ok || !std::isfinite(*stored.lufs))
            return std::nullopt;
    }
    stored.peak = parts[2].toDouble(&ok);
    if (!ok || !std::isfinite(stored.peak) || stored.peak < 0)
        return std::nullopt;
    const QByteArray::FromBase64Result energies =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!energies)
        return std::nullopt;
    std::int64_t level = 0;
    std::uint64_t zigzag = 0;
    int shift = 0;
    for (const char byte : energies.decoded) {
        // Five bytes at most are taken for a value, which also keeps the shift below within the 64
        // bits.
        if (shift > 28)
            return std::nullopt; // no level takes that many bytes
        zigzag |= static_cast<std::uint64_t>(static_cast<unsigned char>(byte) & 0x7F) << shift;
        shift += 7;
        if ((static_cast<unsigned char>(byte) & 0x80) != 0)
            continue;
        // An odd code is negative: 3999 gives -1999 - 1 = -2000. An even one is just halved.
        const auto difference = static_cast<std::int64_t>(zigzag >> 1) * ((zigzag & 1) != 0 ? -1 : 1) -
                                static_cast<std::int64_t>(zigzag & 1);
        // level carries over from block to block, while zigzag and shift start again for each. The
        // range check after every sum keeps it from growing without bound on bad input.
        level += difference;
        // Blocks below -70 LUFS are not kept, and none is louder than a full-scale square.
        if (level < -8000 || level > 2000)
            return std::nullopt;
        stored.blocks.push_back(static_cast<float>(std::pow(10.0, static_cast<double>(level) / 1000.0)));
        zigzag = 0;
        shift = 0;
    }
    if (shift != 0)
        return std::nullopt; // cut off within a value
    return stored;
}

std::optional<Loudness> loudnessTogether(const QList<StoredLoudness>& files)
{
    std::vector<const std::vector<float>*> blockLists;
    double highest = 0;
    for (const StoredLoudness& file : files) {
        // These are pointers into files, not copies, used only within this call.
        blockLists.push_back(&file.blocks);
        highest = std::max(highest, file.peak);
    }
    const std::optional<double> lufs = gatedLoudness(blockLists);
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, highest};
}
