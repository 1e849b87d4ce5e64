#pragma once

// A file's measurement as an MP3 keeps it (a TXXX frame), so that its album can be gated again
// later, with other files' measurements, without decoding it: its loudness, its peak and the
// energy of each gating block that passed the absolute gate, exactly as the meter kept them.

#include "LoudnessMeter.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

inline const QString MeasurementFrame = QStringLiteral("QUENBY_LOUDNESS");

struct StoredLoudness
{
    std::optional<double> lufs; // none when nothing passed the gate
    double peak = 0.0;
    std::vector<float> blocks;

    std::optional<Loudness> loudness() const;
};

StoredLoudness storedLoudnessOf(const LoudnessMeter& meter);

// "1 <LUFS or -> <peak> <base64 of the energies as little-endian 32-bit floats>"
QString encodeStoredLoudness(const StoredLoudness& stored);
// None when text is not that form.
std::optional<StoredLoudness> decodeStoredLoudness(const QString& text);

// The loudness of the files together, gated over all their blocks, and their highest peak; none
// when nothing passes the gate.
std::optional<Loudness> loudnessTogether(const QList<StoredLoudness>& files);
