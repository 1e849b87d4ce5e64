/*
 * Turns a meter's result into one line of text and back, and joins several such results into one
 * figure. Encoder and decoder mirror each other field by field, so a change to one needs the same
 * change in the other. Joining works from the block energies and peaks alone and ignores each
 * file's own LUFS.
 */
#include "StoredLoudness.h"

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
    // The peak alone makes no result, though it is stored even when nothing passed the gate.
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, peak};
}

StoredLoudness storedLoudnessOf(const LoudnessMeter& meter)
{
    const std::optional<Loudness> measured = meter.loudness();
    return StoredLoudness{measured ? std::optional<double>(measured->lufs) : std::nullopt, meter.peak(),
                          meter.blocks()};
}

QString encodeStoredLoudness(const StoredLoudness& stored)
{
    QByteArray energies(static_cast<qsizetype>(stored.blocks.size() * 4), '\0');
    for (std::size_t i = 0; i < stored.blocks.size(); ++i) {
        // The float's bits are copied, not its value converted, so each energy comes back exactly
        // on machines of either byte order.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &stored.blocks[i], 4);
        qToLittleEndian(bits, energies.data() + i * 4);
    }
    // Enough digits that the figures read back as they were measured.
    return QStringList{Version, stored.lufs ? QString::number(*stored.lufs, 'g', 17) : QStringLiteral("-"),
                       QString::number(stored.peak, 'g', 17), QString::fromLatin1(energies.toBase64())}
        .join(u' ');
}

std::optional<StoredLoudness> decodeStoredLoudness(const QString& text)
{
    // Empty parts are kept: without blocks the text ends in a space and still splits into four.
    const QStringList parts = text.split(u' ');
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
    // Three energies take 12 bytes; 13 cannot be whole floats, so the text is refused.
    if (!energies || energies.decoded.size() % 4 != 0)
        return std::nullopt;
    stored.blocks.resize(static_cast<std::size_t>(energies.decoded.size() / 4));
    for (std::size_t i = 0; i < stored.blocks.size(); ++i) {
        const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(energies.decoded.constData() + i * 4);
        std::memcpy(&stored.blocks[i], &bits, 4);
        if (!std::isfinite(stored.blocks[i]) || stored.blocks[i] < 0)
            return std::nullopt;
    }
    return stored;
}

std::optional<Loudness> loudnessTogether(const QList<StoredLoudness>& files)
{
    // Pointers into files, which must outlive the gating below; no energies are copied.
    std::vector<const std::vector<float>*> blockLists;
    double highest = 0;
    for (const StoredLoudness& file : files) {
        blockLists.push_back(&file.blocks);
        highest = std::max(highest, file.peak);
    }
    const std::optional<double> lufs = gatedLoudness(blockLists);
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, highest};
}
