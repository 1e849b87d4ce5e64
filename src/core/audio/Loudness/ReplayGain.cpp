/*
 * Turns loudness measurements and comment text into gain and peak figures, and those figures back
 * into tag text. A figure already present wins over a measured one, as fillFrom sets just the
 * empty ones. appliedGain chooses how far the samples are scaled; replayGainFrames needs that same
 * number, because it states what is left to apply after the scaling.
 */
#include "audio/Loudness/ReplayGain.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString TrackGain = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString TrackPeak = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString AlbumGain = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
const QString AlbumPeak = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");

std::optional<double> number(const QString& value)
{
    // The whole value must match, so "-6.52 dB", "+3" and ".5" are read, while "1e-3", "nan" or a
    // trailing word give none.
    static const QRegularExpression Form(QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+))\s*(?:db)?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = Form.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

double gainOf(const Loudness& loudness)
{
    // Audio at -11.48 LUFS gives -18 + 11.48 = -6.52 dB.
    return ReplayGainReference - loudness.lufs;
}

// For -0.004 the rounding yields -0.0, and adding 0.0 turns that into +0.0.
QString gainText(double gain)
{
    // Rounded first, so that a tiny negative gain is "+0.00 dB", never "-0.00 dB".
    const double rounded = std::round(gain * 100.0) / 100.0 + 0.0;
    return QStringLiteral("%1%2 dB")
        .arg(rounded < 0 ? QString() : QStringLiteral("+"))
        .arg(rounded, 0, 'f', 2);
}

QString peakText(double peak)
{
    return QString::number(peak, 'f', 6);
}

} // namespace

void ReplayGainFigures::fillFrom(const std::optional<Loudness>& track, const std::optional<Loudness>& album)
{
    if (track) {
        trackGain = trackGain.value_or(gainOf(*track));
        trackPeak = trackPeak.value_or(track->peak);
    }
    if (album) {
        albumGain = albumGain.value_or(gainOf(*album));
        albumPeak = albumPeak.value_or(album->peak);
    }
}

ReplayGainFigures replayGainOfComments(const QList<std::pair<QString, QString>>& comments)
{
    ReplayGainFigures figures;
    for (const auto& [key, value] : comments) {
        const QString name = key.toUpper();
        std::optional<double>* figure = name == TrackGain   ? &figures.trackGain
                                        : name == TrackPeak ? &figures.trackPeak
                                        : name == AlbumGain ? &figures.albumGain
                                        : name == AlbumPeak ? &figures.albumPeak
                                                            : nullptr;
        // The first readable value wins. An unreadable one leaves the figure empty, so a later
        // duplicate of the key can still fill it.
        if (figure != nullptr && !figure->has_value())
            *figure = number(value);
    }
    return figures;
}

std::optional<double> appliedGain(const ReplayGainFigures& figures, GainMode mode, double truePeak)
{
    const std::optional<double>& gain = mode == GainMode::Album ? figures.albumGain : figures.trackGain;
    if (mode == GainMode::None || !gain)
        return std::nullopt;
    if (truePeak <= 0.0)
        return *gain; // silence: no gain can clip it
    // The second term is the gain that lifts the true peak exactly to the ceiling. A peak of 0.5
    // allows about +4.02 dB; a peak of 1.0 allows -2 dB, so even a gain of 0 is lowered to -2.
    return std::min(*gain, 20.0 * std::log10(AppliedPeakCeiling / truePeak));
}

QList<std::pair<QString, QString>> replayGainFrames(const ReplayGainFigures& figures, double appliedDb)
{
    // Gains are in dB and subtract, peaks are linear and multiply. With -5 dB applied, a track
    // gain of -6.52 becomes "-1.52 dB" and a peak of 1.0 becomes "0.562341".
    const double factor = std::pow(10.0, appliedDb / 20.0);
    QList<std::pair<QString, QString>> frames;
    if (figures.trackGain)
        frames.append({TrackGain, gainText(*figures.trackGain - appliedDb)});
    if (figures.trackPeak)
        frames.append({TrackPeak, peakText(*figures.trackPeak * factor)});
    if (figures.albumGain)
        frames.append({AlbumGain, gainText(*figures.albumGain - appliedDb)});
    if (figures.albumPeak)
        frames.append({AlbumPeak, peakText(*figures.albumPeak * factor)});
    return frames;
}
