#pragma once

// A file's measurement as an MP3 keeps it (a TXXX frame), so that its album can be gated again
// later, with other files' measurements, without decoding it: its loudness and peak as measured,
// and the energy of each gating block that passed the absolute gate, to a hundredth of a dB (an
// album gated over them is within 0.005 dB of one gated over the meters).

#include "audio/Loudness/LoudnessMeter.h"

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

// "1 <LUFS or -> <peak> <base64 of the energies>", the energies in hundredths of a dB, each as its
// difference from the one before, zigzag-coded 7 bits a byte: one byte for a block within 0.64 dB
// of the one before, never more than two.
QString encodeStoredLoudness(const StoredLoudness& stored);
// None when text is not that form.
std::optional<StoredLoudness> decodeStoredLoudness(const QString& text);

// The loudness of the files together, gated over all their blocks, and their highest peak; none
// when nothing passes the gate.
std::optional<Loudness> loudnessTogether(const QList<StoredLoudness>& files);
