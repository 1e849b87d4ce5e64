// The loudness meter against ffmpeg's ebur128 filter on the same audio, the gain on samples, and
// the ReplayGain figures made from both.

#include "ReferenceLoudness.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/Loudness/LoudnessMeter.h"
#include "audio/Loudness/ReplayGain.h"
#include "audio/Loudness/StoredLoudness.h"
#include "audio/Loudness/TruePeakMeter.h"

#include <QTest>

#include <cmath>
#include <cstdint>

namespace {

constexpr unsigned Rate = 44100;

// The samples fed in blocks of an odd size (whole frames), as 16-bit integers or as floats.
template <typename Meter>
void feed(Meter& meter, const std::vector<std::int32_t>& samples, SampleFormat format)
{
    constexpr std::size_t Block = 2 * 1153;
    for (std::size_t begin = 0; begin < samples.size(); begin += Block) {
        const std::size_t count = std::min(Block, samples.size() - begin);
        if (format == SampleFormat::Int16) {
            std::vector<std::int16_t> block(samples.begin() + begin, samples.begin() + begin + count);
            meter.add(block.data(), count * 2, format);
        } else {
            std::vector<float> block;
            for (std::size_t i = begin; i < begin + count; ++i)
                block.push_back(static_cast<float>(samples[i] / 32768.0));
            meter.add(block.data(), count * 4, format);
        }
    }
}

std::unique_ptr<LoudnessMeter> measure(const std::vector<std::int32_t>& samples, SampleFormat format)
{
    auto meter = std::make_unique<LoudnessMeter>(2, Rate);
    feed(*meter, samples, format);
    return meter;
}

// A square wave of period frames (both channels) at full scale.
std::vector<std::int32_t> square(int period, double seconds)
{
    std::vector<std::int32_t> samples;
    for (int i = 0; i < static_cast<int>(seconds * Rate); ++i)
        samples.insert(samples.end(), 2, i % period < period / 2 ? 32767 : -32767);
    return samples;
}

struct Piece
{
    double frequency;
    double amplitude;
    double seconds;
    double silentSeconds;
};

} // namespace

class TestLoudness : public QObject
{
    Q_OBJECT

    TestFolder FFolder;

    QString writeFlac(const QString& name, const std::vector<std::int32_t>& samples)
    {
        const QString path = FFolder.filePath(name);
        return writeTestFlac(path, {.sampleRate = Rate, .channels = 2, .samples = samples}) ? path
                                                                                            : QString();
    }

private Q_SLOTS:
    void tracksMatchTheReference_data()
    {
        QTest::addColumn<Piece>("piece");
        QTest::newRow("quiet tone") << Piece{440, 0.05, 6, 0};
        QTest::newRow("loud noise") << Piece{0, 0.8, 5, 0};
        QTest::newRow("low tone, half silence") << Piece{60, 0.5, 4, 4};
        QTest::newRow("high tone") << Piece{9000, 0.3, 3, 0};
    }

    // Within 0.1 LU of ffmpeg's filter, whether the blocks are 16-bit or float; the peak is the
    // highest sample.
    void tracksMatchTheReference()
    {
        QFETCH(Piece, piece);
        const auto samples =
            stereoSignal(piece.frequency, piece.amplitude, piece.seconds, piece.silentSeconds);
        const QString path = writeFlac(QStringLiteral("track.flac"), samples);
        QVERIFY(!path.isEmpty());
        const std::optional<double> reference = ffmpegLoudness({path});
        QVERIFY(reference);
        for (const SampleFormat format : {SampleFormat::Int16, SampleFormat::Float32}) {
            const auto meter = measure(samples, format);
            const std::optional<Loudness> measured = meter->loudness();
            QVERIFY(measured);
            // The kept block energies, gated on their own, give the library's own figure.
            const std::optional<double> fromBlocks = gatedLoudness({&meter->blocks()});
            QVERIFY(fromBlocks);
            QVERIFY2(
                std::abs(*fromBlocks - measured->lufs) <= 0.01,
                qPrintable(QStringLiteral("%1 LUFS from blocks, %2").arg(*fromBlocks).arg(measured->lufs)));
            QVERIFY2(std::abs(measured->lufs - *reference) <= 0.1,
                     qPrintable(QStringLiteral("%1 LUFS, ffmpeg %2").arg(measured->lufs).arg(*reference)));
            std::int32_t highest = 0;
            for (const std::int32_t sample : samples)
                highest = std::max(highest, std::abs(sample));
            QVERIFY(std::abs(measured->peak - highest / 32768.0) < 1e-4);
        }
    }

    // The album is gated as one piece of audio: a long quiet track beside a short loud one is
    // mostly below the relative gate, so the album sits near the loud track, far from the mean
    // of the two figures.
    void albumIsItsAudioAsAWhole()
    {
        const std::vector<std::vector<std::int32_t>> tracks = {
            stereoSignal(440, 0.03, 12), stereoSignal(0, 0.7, 3), stereoSignal(1000, 0.2, 4, 2)};
        QStringList paths;
        std::vector<std::unique_ptr<LoudnessMeter>> meters;
        std::vector<const LoudnessMeter*> album;
        double sum = 0;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            paths.append(writeFlac(QStringLiteral("%1.flac").arg(i), tracks[i]));
            meters.push_back(measure(tracks[i], SampleFormat::Int16));
            album.push_back(meters.back().get());
            sum += meters.back()->loudness()->lufs;
        }
        const std::optional<double> reference = ffmpegLoudness(paths);
        QVERIFY(reference);
        const std::optional<Loudness> measured = LoudnessMeter::together(album);
        QVERIFY(measured);
        QVERIFY2(std::abs(measured->lufs - *reference) <= 0.1,
                 qPrintable(QStringLiteral("%1 LUFS, ffmpeg %2").arg(measured->lufs).arg(*reference)));
        QVERIFY(std::abs(measured->lufs - sum / 3) > 3);
        QCOMPARE(measured->peak, meters[1]->loudness()->peak);
    }

    // What an MP3 keeps reads back to a hundredth of a dB: an album gated over kept measurements
    // is the album gated over the meters, a file too short for a figure still counts with its
    // peak. Text of another form (a damaged or foreign frame) reads as none.
    void storedMeasurementReadsBack()
    {
        std::vector<std::unique_ptr<LoudnessMeter>> meters;
        std::vector<const LoudnessMeter*> album;
        QList<StoredLoudness> kept;
        for (const auto& track :
             {stereoSignal(440, 0.03, 12), stereoSignal(0, 0.7, 3), stereoSignal(440, 0.9, 0.3)}) {
            meters.push_back(measure(track, SampleFormat::Int16));
            album.push_back(meters.back().get());
            const std::optional<StoredLoudness> back =
                decodeStoredLoudness(encodeStoredLoudness(storedLoudnessOf(*meters.back())));
            QVERIFY(back);
            const std::vector<float>& blocks = meters.back()->blocks();
            QCOMPARE(back->blocks.size(), blocks.size());
            for (std::size_t i = 0; i < blocks.size(); ++i)
                QVERIFY(std::abs(10 * std::log10(back->blocks[i] / blocks[i])) <= 0.0051);
            kept.append(*back);
        }
        QCOMPARE(kept[1].loudness()->lufs, meters[1]->loudness()->lufs);
        QVERIFY(!kept[2].loudness());
        const std::optional<Loudness> together = loudnessTogether(kept);
        const std::optional<Loudness> direct = LoudnessMeter::together(album);
        QVERIFY(together && direct);
        QVERIFY(std::abs(together->lufs - direct->lufs) <= 0.005);
        QCOMPARE(together->peak, meters[2]->peak());

        // Cut off within a value, a value of too many bytes, a level below the gate, bad base64.
        for (const char* text : {"", "2 -5 0.5 AA==", "1 x 0.5 AA==", "1 -5 -1 AA==", "1 -5 0.5",
                                 "1 -5 0.5 gA==", "1 -5 0.5 //////8A", "1 -5 0.5 /38=", "1 -5 0.5 AA*A"})
            QVERIFY2(!decodeStoredLoudness(QString::fromLatin1(text)), text);
        QVERIFY(decodeStoredLoudness(QStringLiteral("1 - 0.5 ")));
    }

    void tooShortOrSilentHasNoFigure()
    {
        QVERIFY(!measure(stereoSignal(440, 0.5, 0.3), SampleFormat::Int16)->loudness());
        QVERIFY(!measure(stereoSignal(440, 0.0, 5), SampleFormat::Int16)->loudness());
        QVERIFY(!LoudnessMeter::together({measure(stereoSignal(440, 0.0, 5), SampleFormat::Float32).get()}));
    }

    void truePeak_data()
    {
        QTest::addColumn<std::vector<std::int32_t>>("samples");
        QTest::addColumn<double>("expected"); // dB above the highest sample
        QTest::newRow("low tone") << stereoSignal(440, 0.5, 1) << 0.0;
        // [+1, +1, -1, -1]: a sine at a quarter of the rate whose crests fall between the samples.
        QTest::newRow("11025 Hz square") << square(4, 1) << 3.01;
        QTest::newRow("silence") << stereoSignal(440, 0.0, 1) << 0.0;
    }

    // The waveform between the samples, where a gain applied can clip although no sample does.
    void truePeak()
    {
        QFETCH(std::vector<std::int32_t>, samples);
        QFETCH(double, expected);
        std::int32_t highest = 0;
        for (const std::int32_t sample : samples)
            highest = std::max(highest, std::abs(sample));
        for (const SampleFormat format : {SampleFormat::Int16, SampleFormat::Float32}) {
            TruePeakMeter meter(2, Rate);
            feed(meter, samples, format);
            if (highest == 0) {
                QCOMPARE(meter.peak(), 0.0);
                continue;
            }
            const double above = 20 * std::log10(meter.peak() * 32768.0 / highest);
            QVERIFY2(above >= 0.0 && std::abs(above - expected) <= 0.15, qPrintable(QString::number(above)));
        }
    }

    void scalingSamples()
    {
        std::vector<std::int16_t> integers = {1000, -1001, 30000, -30000, 0};
        scaleSamples(integers.data(), integers.size() * 2, SampleFormat::Int16, 0.5);
        QCOMPARE(integers, (std::vector<std::int16_t>{500, -501, 15000, -15000, 0}));
        scaleSamples(integers.data(), integers.size() * 2, SampleFormat::Int16, 4.0);
        QCOMPARE(integers, (std::vector<std::int16_t>{2000, -2004, 32767, -32768, 0}));
        std::vector<float> floats = {0.25f, -0.5f, 0.75f};
        scaleSamples(floats.data(), floats.size() * 4, SampleFormat::Float32, 2.0);
        QCOMPARE(floats, (std::vector<float>{0.5f, -1.0f, 1.5f}));
    }

    void sourceFigures()
    {
        const ReplayGainFigures figures =
            replayGainOfComments({{QStringLiteral("replaygain_track_gain"), QStringLiteral("-6.52 dB")},
                                  {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.988312")},
                                  {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("+1.5")},
                                  {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("loud")},
                                  {QStringLiteral("TITLE"), QStringLiteral("1 dB")}});
        QCOMPARE(figures.trackGain, std::optional(-6.52));
        QCOMPARE(figures.trackPeak, std::optional(0.988312));
        QCOMPARE(figures.albumGain, std::optional(1.5));
        QVERIFY(!figures.albumPeak);
    }

    // Measured figures fill only what the source lacks; an applied gain leaves the player what is
    // still to apply, with the peaks scaled, and is lowered to keep the true peak at the ceiling.
    void framesAndAppliedGain()
    {
        ReplayGainFigures figures;
        figures.trackGain = -3.0;
        figures.fillFrom(Loudness{-10.0, 0.5}, Loudness{-12.0, 0.9});
        QCOMPARE(figures.trackGain, std::optional(-3.0));
        QCOMPARE(figures.trackPeak, std::optional(0.5));
        QCOMPARE(figures.albumGain, std::optional(-6.0));

        using Frames = QList<std::pair<QString, QString>>;
        QCOMPARE(replayGainFrames(figures, 0),
                 (Frames{{QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.00 dB")},
                         {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.500000")},
                         {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-6.00 dB")},
                         {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("0.900000")}}));
        QCOMPARE(appliedGain(figures, GainMode::Track, 0.5), std::optional(-3.0));
        const double album = *appliedGain(figures, GainMode::Album, 0.9);
        QCOMPARE(album, -6.0);
        QCOMPARE(replayGainFrames(figures, album),
                 (Frames{{QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("+3.00 dB")},
                         {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.250594")},
                         {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("+0.00 dB")},
                         {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("0.451069")}}));

        // A quiet track whose peak figure says 0 (a false tag): +12 dB would take its true peak of
        // 0.5 past the ceiling, so the gain stops there, and the player is left the rest.
        ReplayGainFigures quiet;
        quiet.fillFrom(Loudness{-30.0, 0.0}, std::nullopt);
        const double lowered = *appliedGain(quiet, GainMode::Track, 0.5);
        QVERIFY(std::abs(lowered - 20 * std::log10(AppliedPeakCeiling / 0.5)) < 1e-9);
        QCOMPARE(replayGainFrames(quiet, lowered).at(0).second, QStringLiteral("+7.98 dB"));
        QVERIFY(!appliedGain(quiet, GainMode::Album, 0.5));
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "TestLoudness.moc"
