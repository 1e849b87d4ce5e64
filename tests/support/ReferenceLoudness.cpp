/*
 * Builds test signals with a known level and has ffmpeg measure the loudness of files. The signal
 * is computed sample by sample in memory; the measurement runs ffmpeg as a child process and picks
 * the result out of its standard output.
 */
#include "ReferenceLoudness.h"

#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <numbers>
#include <random>

std::vector<std::int32_t> stereoSignal(double frequency, double amplitude, double seconds,
                                       double silentSeconds)
{
    constexpr double Rate = 44100;
    // The fixed seed makes the noise the same on every run, so measured values can be compared
    // between runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<std::int32_t> samples;
    const auto frames = static_cast<std::size_t>(seconds * Rate);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            // The second channel's tone runs one radian ahead of the first; noise draws a new
            // value for each channel.
            const double value =
                frequency > 0
                    ? std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / Rate + channel)
                    : noise(random);
            samples.push_back(static_cast<std::int32_t>(std::lround(value * amplitude * 32767)));
        }
    }
    // Two values per frame: 0.5 s of silence adds 22050 * 2 = 44100 zeros.
    samples.resize(samples.size() + static_cast<std::size_t>(silentSeconds * Rate) * 2, 0);
    return samples;
}

std::optional<double> ffmpegLoudness(const QStringList& files)
{
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                          QStringLiteral("-nostats")};
    QString inputs;
    for (qsizetype i = 0; i < files.size(); ++i) {
        arguments << QStringLiteral("-i") << files.at(i);
        inputs += QStringLiteral("[%1:a]").arg(i);
    }
    // Every frame carries the integrated loudness so far; the last one's is the whole's, to three
    // decimals where the closing summary gives one.
    const QString measure =
        QStringLiteral("ebur128=framelog=verbose:metadata=1,ametadata=print:key=lavfi.r128.I:file=-");
    // Two files give "[0:a][1:a]concat=n=2:v=0:a=1," and then the measuring filters, so both are
    // measured as one stream.
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("%1concat=n=%2:v=0:a=1,%3").arg(inputs).arg(files.size()).arg(measure)
              << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return std::nullopt;
    // Only numbers match, so a value printed as "nan" or "-inf" is passed over.
    static const QRegularExpression Value(QStringLiteral(R"(lavfi\.r128\.I=(-?[0-9.]+))"));
    std::optional<double> last;
    for (auto it = Value.globalMatch(QString::fromUtf8(ffmpeg.readAllStandardOutput())); it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}
