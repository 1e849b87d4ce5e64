// quenby-cli's --replaygain and --apply-gain: the figures against ffmpeg's ebur128 filter on the
// same FLAC files, and the applied gain measured on the MP3s themselves.

#include "CliRun.h"
#include "ReferenceLoudness.h"
#include "TestAudio.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

// The MP3's TXXX frames, description -> text.
QMap<QString, QString> userTexts(const QString& mp3)
{
    // Stays empty when the file cannot be read or has no ID3v2 tag. For the callers that is the
    // same as a missing frame: value() gives an empty string and contains() gives false.
    QMap<QString, QString> texts;
    TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
    if (!file.isValid() || file.ID3v2Tag() == nullptr)
        return texts;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX")) {
        // TagLib keeps the description as the first entry of a TXXX frame's field list, so the
        // text is taken from the back. With several values the last one counts, and of two frames
        // with the same description the later replaces the earlier.
        const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text != nullptr && !text->fieldList().isEmpty())
            texts.insert(QString::fromStdString(text->description().to8Bit(true)),
                         QString::fromStdString(text->fieldList().back().to8Bit(true)));
    }
    return texts;
}

// "-6.52 dB" -> -6.52
double gainOf(const QString& text)
{
    return text.section(u' ', 0, 0).toDouble();
}

// Within 0.1 LU of the reference, and the tag's rounding to hundredths.
bool near(double measured, double reference, double tolerance = 0.105)
{
    // The default suits gains in dB. Checks of peaks must pass their own tolerance, because 0.105
    // would accept a peak of 0.15 where 0.05 is expected.
    return std::abs(measured - reference) <= tolerance;
}

// The highest decoded sample of the MP3 (ffmpeg's decoder, to floats, so that what passes full
// scale shows), 1.0 at full scale; -1 when it cannot be decoded.
double decodedPeak(const QString& mp3)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), mp3, QStringLiteral("-f"), QStringLiteral("f32le"),
                  QStringLiteral("-")});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0)
        return -1;
    const QByteArray pcm = decode.readAllStandardOutput();
    if (pcm.size() < 44100 * 8)
        return -1;
    const auto* values = reinterpret_cast<const float*>(pcm.constData());
    float highest = 0;
    for (qsizetype i = 0; i < pcm.size() / 4; ++i)
        highest = std::max(highest, std::abs(values[i]));
    return highest;
}

// What the README promises of a decoded MP3 with a gain applied: peaks at or below -0.3 dBFS.
constexpr double DecodedPeakLimit = 0.966051;

// A full-scale square wave of period frames on both channels.
std::vector<std::int32_t> square(int period, double seconds)
{
    std::vector<std::int32_t> samples;
    for (int i = 0; i < static_cast<int>(seconds * 44100); ++i)
        samples.insert(samples.end(), 2, i % period < period / 2 ? 32767 : -32767);
    return samples;
}

// The tone a fixture is made of, filled by position: {200, 0.2, 3, 3} is 200 Hz at a fifth of full
// scale for 3 s, with 3 s of silence. Three values leave the silence at 0.
struct Track
{
    double frequency;
    double amplitude;
    double seconds;
    double silentSeconds = 0;
};

} // namespace

class TestCliLoudness : public QObject
{
    Q_OBJECT

    TestFolder FDir;

    // A FLAC file of the track's audio with the given Vorbis comments ("KEY=value").
    QString flac(const QString& relative, const Track& track, const QStringList& comments = {})
    {
        return flacOf(relative,
                      stereoSignal(track.frequency, track.amplitude, track.seconds, track.silentSeconds),
                      comments);
    }

    QString flacOf(const QString& relative, const std::vector<std::int32_t>& samples,
                   const QStringList& comments)
    {
        const QString path = FDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        if (!writeTestFlac(path, {.samples = samples}))
            return {};
        if (comments.isEmpty())
            return path;
        QStringList arguments;
        for (const QString& comment : comments)
            arguments << QStringLiteral("--set-tag=") + comment;
        return QProcess::execute(QStringLiteral("metaflac"), arguments << path) == 0 ? path : QString();
    }

    QString out(const QString& relative) const { return FDir.filePath(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Child processes inherit this variable, so the program looks for its settings under the
        // test folder and the user's own profiles cannot change a result. It has to be set before
        // the first run; Qt Test calls this slot ahead of the tests. The profile test later writes
        // its file to the same place.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("config"))));
    }

    // Tracks of one folder and album tag share album figures, which are those of their audio
    // played one after another; a file of the folder without the tag has none. A run that
    // converts one file of the album again measures the others first, so its figures agree.
    void figuresMatchTheReference()
    {
        const QList<Track> tracks = {{440, 0.05, 6}, {1000, 0.5, 3}, {200, 0.2, 3, 3}};
        QStringList album;
        for (qsizetype i = 0; i < tracks.size(); ++i)
            album.append(
                flac(QStringLiteral("rg/%1.flac").arg(i), tracks[i], {QStringLiteral("ALBUM=Tones")}));
        const QString single = flac(QStringLiteral("rg/single.flac"), {3000, 0.1, 2});
        const CliRun run = runCli({QStringLiteral("--replaygain"), QStringLiteral("-o"),
                                   out(QStringLiteral("rg-out")), FDir.filePath(QStringLiteral("rg"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const std::optional<double> albumReference = ffmpegLoudness(album);
        QVERIFY(albumReference);
        for (qsizetype i = 0; i < album.size(); ++i) {
            const auto tags = userTexts(out(QStringLiteral("rg-out/%1.mp3").arg(i)));
            const std::optional<double> reference = ffmpegLoudness({album[i]});
            QVERIFY(reference);
            QVERIFY2(near(gainOf(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN"))), -18 - *reference),
                     qPrintable(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN"))));
            QVERIFY2(near(gainOf(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))), -18 - *albumReference),
                     qPrintable(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))));
            // The highest sample; the fixture's full scale is 32767/32768.
            QVERIFY(near(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).toDouble(), 0.5, 1e-4));
            QVERIFY(near(tags.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toDouble(), tracks[i].amplitude,
                         1e-4));
        }
        const auto singleTags = userTexts(out(QStringLiteral("rg-out/single.mp3")));
        QVERIFY(singleTags.contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
        QVERIFY(!singleTags.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));

        const auto before = userTexts(out(QStringLiteral("rg-out/0.mp3")));
        QVERIFY(QFile::remove(out(QStringLiteral("rg-out/1.mp3"))));
        const CliRun again = runCli({QStringLiteral("--replaygain"), QStringLiteral("-o"),
                                     out(QStringLiteral("rg-out")), FDir.filePath(QStringLiteral("rg"))});
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.out.contains(QStringLiteral("converted: %1").arg(album[1])));
        QVERIFY(again.err.contains(QStringLiteral("measuring the loudness of 3 file(s) first")));
        const auto remade = userTexts(out(QStringLiteral("rg-out/1.mp3")));
        QCOMPARE(remade.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")),
                 before.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
    }

    void sourceFiguresWinUnlessRecompute_data()
    {
        // Qt Test runs the slot of the same name without _data once for each row, and QFETCH reads
        // the columns by these names.
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("measured");
        QTest::newRow("source wins") << QStringLiteral("--replaygain") << false;
        QTest::newRow("recompute") << QStringLiteral("--replaygain=recompute") << true;
    }

    void sourceFiguresWinUnlessRecompute()
    {
        QFETCH(QString, option);
        QFETCH(bool, measured);
        const QString source =
            flac(QStringLiteral("given/a.flac"), {440, 0.5, 3},
                 {QStringLiteral("ALBUM=Given"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.21 dB"),
                  QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.700000"),
                  QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-4.56 dB"),
                  QStringLiteral("REPLAYGAIN_ALBUM_PEAK=0.800000")});
        const QString folder =
            out(QStringLiteral("given-out/") + QString::fromLatin1(QTest::currentDataTag()));
        const CliRun run = runCli({option, QStringLiteral("-o"), folder, source});
        QCOMPARE(run.exitCode, 0);
        const auto tags = userTexts(folder + QStringLiteral("/a.mp3"));
        const double reference = -18 - *ffmpegLoudness({source});
        if (measured) {
            QVERIFY(near(gainOf(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN"))), reference));
            QVERIFY(near(gainOf(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))), reference));
            QVERIFY(near(tags.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toDouble(), 0.5, 1e-4));
        } else {
            QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")), QStringLiteral("-3.21 dB"));
            QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")), QStringLiteral("-4.56 dB"));
            QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")), QStringLiteral("0.800000"));
        }
    }

    // Too short for one 400 ms block, or silent: converted, with a warning and no track figures.
    void tooShortOrSilentWarns_data()
    {
        // A block is 400 ms long, so the 0.3 s tone does not fill even one. The silent track is
        // long enough but has amplitude 0, which leaves nothing above the gate.
        QTest::addColumn<Track>("track");
        QTest::newRow("short") << Track{440, 0.5, 0.3};
        QTest::newRow("silent") << Track{440, 0.0, 2};
    }

    void tooShortOrSilentWarns()
    {
        QFETCH(Track, track);
        const QString source =
            flac(QStringLiteral("quiet/%1.flac").arg(QString::fromLatin1(QTest::currentDataTag())), track);
        for (const QString& option : {QStringLiteral("--replaygain"), QStringLiteral("--apply-gain=track")}) {
            const QString folder = out(QStringLiteral("quiet-out/") + option.mid(2, 5));
            const CliRun run = runCli({option, QStringLiteral("-o"), folder, source});
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.out.contains(QStringLiteral("converted: ")));
            QVERIFY2(run.err.contains(QStringLiteral("too short or silent to measure its loudness")),
                     qPrintable(run.err));
            const QString mp3 =
                folder + u'/' + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".mp3");
            QVERIFY(decodeMp3(mp3).ok);
            QVERIFY(!userTexts(mp3).contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
        }
    }

    // The MP3 itself is at -18 LUFS (track) or keeps the tracks' difference (album), and its tags
    // leave nothing for a player to apply.
    void appliedGainIsInTheAudio()
    {
        // Amplitudes of 0.05 and 0.4 are 18 dB apart. Track mode has to remove that difference and
        // album mode has to keep it.
        const QString quiet =
            flac(QStringLiteral("apply/1.flac"), {440, 0.05, 5}, {QStringLiteral("ALBUM=A")});
        const QString loud =
            flac(QStringLiteral("apply/2.flac"), {1000, 0.4, 5}, {QStringLiteral("ALBUM=A")});
        const double quietLoudness = *ffmpegLoudness({quiet});
        const double loudLoudness = *ffmpegLoudness({loud});
        const double albumLoudness = *ffmpegLoudness({quiet, loud});

        const QString trackFolder = out(QStringLiteral("apply-track"));
        // Here the option's value is a separate argument, while the album run below joins it with
        // "=", so both spellings are covered. This run does not ask for --replaygain, and the tags
        // are expected all the same.
        QCOMPARE(runCli({QStringLiteral("--apply-gain"), QStringLiteral("track"), QStringLiteral("-o"),
                         trackFolder, FDir.filePath(QStringLiteral("apply"))})
                     .exitCode,
                 0);
        for (const QString& name : {QStringLiteral("/1.mp3"), QStringLiteral("/2.mp3")}) {
            const std::optional<double> made = ffmpegLoudness({trackFolder + name});
            QVERIFY(made);
            // The figure is taken from audio that has been through lossy encoding, hence a
            // tolerance of 0.2 in place of the default.
            QVERIFY2(near(*made, -18.0, 0.2), qPrintable(QString::number(*made)));
            QCOMPARE(userTexts(trackFolder + name).value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
                     QStringLiteral("+0.00 dB"));
        }

        const QString albumFolder = out(QStringLiteral("apply-album"));
        QCOMPARE(runCli({QStringLiteral("--apply-gain=album"), QStringLiteral("--replaygain"),
                         QStringLiteral("-o"), albumFolder, FDir.filePath(QStringLiteral("apply"))})
                     .exitCode,
                 0);
        // One gain for both tracks. Say they measure -26 and -8 LUFS and the album -8: the gain is
        // -10 dB and the tracks land at -36 and -18. The quiet one's track tag then holds -8 + 26
        // = +18 dB, which would take it from -36 to -18.
        const double gain = -18 - albumLoudness;
        QVERIFY(near(*ffmpegLoudness({albumFolder + QStringLiteral("/1.mp3")}), quietLoudness + gain, 0.2));
        QVERIFY(near(*ffmpegLoudness({albumFolder + QStringLiteral("/2.mp3")}), loudLoudness + gain, 0.2));
        const auto tags = userTexts(albumFolder + QStringLiteral("/1.mp3"));
        QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")), QStringLiteral("+0.00 dB"));
        // What the track still needs beside the album's gain.
        QVERIFY(near(gainOf(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN"))),
                     albumLoudness - quietLoudness, 0.2));
    }

    // One file of the album has its own track figures, the other is measured before it is
    // converted (its gain is applied): the album's figures take both measurements.
    void albumOfFilesMeasuredAtDifferentTimes()
    {
        const QString given =
            flac(QStringLiteral("mixed/1.flac"), {440, 0.3, 3},
                 {QStringLiteral("ALBUM=M"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.21 dB"),
                  QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.300000")});
        const QString measured =
            flac(QStringLiteral("mixed/2.flac"), {1000, 0.1, 3}, {QStringLiteral("ALBUM=M")});
        const QString folder = out(QStringLiteral("mixed-out"));
        const CliRun run = runCli({QStringLiteral("--apply-gain=track"), QStringLiteral("--replaygain"),
                                   QStringLiteral("-o"), folder, FDir.filePath(QStringLiteral("mixed"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const double albumReference = *ffmpegLoudness({given, measured});
        const auto givenTags = userTexts(folder + QStringLiteral("/1.mp3"));
        const auto measuredTags = userTexts(folder + QStringLiteral("/2.mp3"));
        // What is left of the album's gain once the track's own was applied.
        QVERIFY2(near(gainOf(givenTags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))),
                      -18 - albumReference + 3.21),
                 qPrintable(givenTags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))));
        QVERIFY(near(gainOf(measuredTags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))),
                     *ffmpegLoudness({measured}) - albumReference));
    }

    void appliedGainStaysBelowTheLimit_data()
    {
        QTest::addColumn<std::vector<std::int32_t>>("samples");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("gain");     // the source's tag; NaN: none, measured
        QTest::addColumn<QString>("peakTag"); // the source's; empty: none
        // The encoder keeps the level of a 1 kHz tone, so that the level shows the gain applied; it
        // lifts an 11025 Hz sine by 0.6 dB and cuts the top of a click.
        QTest::addColumn<bool>("levelShowsGain");
        const double measured = std::nan("");
        std::vector<std::int32_t> clicks = stereoSignal(440, 0.02, 4);
        for (std::size_t i = 10000; i < clicks.size(); i += 20000)
            clicks[i] = 32000;
        // A tag's peak is never trusted: a sine at -0.9 dBFS given +10 dB would clip to a square.
        // It starts at once, and the encoder's ringing there lifts it by 1.4 dB: from -1 dBTP it
        // still decoded above full scale.
        const auto loudSine = stereoSignal(1000, 0.9016, 4);
        QTest::newRow("peak tag 0") << loudSine << QStringLiteral("track") << 10.0 << QStringLiteral("0")
                                    << true;
        QTest::newRow("stale peak tag")
            << loudSine << QStringLiteral("track") << 10.0 << QStringLiteral("0.1") << true;
        QTest::newRow("album peak tag 0")
            << loudSine << QStringLiteral("album") << 10.0 << QStringLiteral("0") << true;
        // An honest sample peak of 1.0, but the waveform passes it between the samples by 3 dB.
        QTest::newRow("11025 Hz square")
            << square(4, 4) << QStringLiteral("track") << 6.0 << QStringLiteral("1.000000") << false;
        // A quiet file with full-scale clicks, its gain measured: the clicks hold it back.
        QTest::newRow("quiet with clicks")
            << clicks << QStringLiteral("track") << measured << QString() << false;
    }

    // Whatever the source's tags say, the gain applied stops where the decoded MP3 stays within
    // the limit, and the tags say what is left of the gain, with the peak the audio now has.
    void appliedGainStaysBelowTheLimit()
    {
        QFETCH(std::vector<std::int32_t>, samples);
        QFETCH(QString, mode);
        QFETCH(double, gain);
        QFETCH(QString, peakTag);
        QFETCH(bool, levelShowsGain);
        const QString key = QStringLiteral("REPLAYGAIN_%1_").arg(mode.toUpper());
        QStringList comments;
        if (mode == QStringLiteral("album"))
            comments << QStringLiteral("ALBUM=Alone");
        if (!std::isnan(gain))
            comments << key + QStringLiteral("GAIN=%1 dB").arg(gain, 0, 'f', 2);
        if (!peakTag.isEmpty())
            comments << key + QStringLiteral("PEAK=") + peakTag;
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString source = flacOf(QStringLiteral("limit/%1.flac").arg(name), samples, comments);
        QVERIFY(!source.isEmpty());
        const QString folder = out(QStringLiteral("limit-out"));
        const CliRun run =
            runCli({QStringLiteral("--apply-gain=") + mode, QStringLiteral("-o"), folder, source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString mp3 = folder + u'/' + name + QStringLiteral(".mp3");

        const double peak = decodedPeak(mp3);
        QVERIFY2(peak > 0 && peak <= DecodedPeakLimit,
                 qPrintable(QStringLiteral("%1 dBFS").arg(20 * std::log10(peak), 0, 'f', 2)));
        if (std::isnan(gain))
            gain = -18 - *ffmpegLoudness({source});
        const auto tags = userTexts(mp3);
        const double left = gainOf(tags.value(key + QStringLiteral("GAIN")));
        QVERIFY2(left > 0.5, qPrintable(QString::number(left))); // the peak held the gain back
        if (levelShowsGain) {
            const double applied = *ffmpegLoudness({mp3}) - *ffmpegLoudness({source});
            QVERIFY2(near(left, gain - applied, 0.2),
                     qPrintable(QStringLiteral("%1 dB left, %2 dB applied").arg(left).arg(applied)));
        }
        int highest = 0;
        for (const std::int32_t sample : samples)
            highest = std::max(highest, std::abs(sample));
        // The source's peak scaled by the gain applied; within 0.13 dB, for a measured gain that
        // the reference may give 0.1 dB apart.
        const double scaled = highest / 32768.0 * std::pow(10, (gain - left) / 20);
        QVERIFY2(std::abs(tags.value(key + QStringLiteral("PEAK")).toDouble() / scaled - 1) < 0.015,
                 qPrintable(tags.value(key + QStringLiteral("PEAK"))));
    }

    void profilesCarryTheOptions()
    {
        const QString config = FDir.filePath(QStringLiteral("config/Vellmore"));
        QVERIFY(QDir().mkpath(config));
        QFile file(config + QStringLiteral("/quenby-cli-profiles.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[even]\nreplaygain=recompute\napply-gain=album\n");
        file.close();
        const CliRun list = runCli({QStringLiteral("--list-profiles")});
        QVERIFY2(list.out.contains(QStringLiteral("even: --apply-gain=album --replaygain=recompute")),
                 qPrintable(list.out));
        const QString source = flac(QStringLiteral("profile/a.flac"), {440, 0.5, 3},
                                    {QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.21 dB"),
                                     QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.700000")});
        const QString folder = out(QStringLiteral("profile-out"));
        // The command line's --replaygain sets the profile's recompute aside.
        QCOMPARE(runCli({QStringLiteral("--profile=even"), QStringLiteral("--replaygain"),
                         QStringLiteral("-o"), folder, source})
                     .exitCode,
                 0);
        QCOMPARE(userTexts(folder + QStringLiteral("/a.mp3")).value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
                 QStringLiteral("+0.00 dB"));
        // The source's own gain was applied, not a measured one.
        QVERIFY(near(*ffmpegLoudness({folder + QStringLiteral("/a.mp3")}), *ffmpegLoudness({source}) - 3.21,
                     0.2));
    }
    // Under --mirror each MP3 keeps its measurement. When one track of an album changes, it alone
    // is encoded again and the album's other MP3s are re-tagged from what they kept: their sources
    // are damaged here behind the mirror's back (same size, time and stored MD5, so it sees them
    // unchanged) and any decode of them would fail or measure other audio. The album figures are
    // still those of the album's new audio.
    void mirrorRetagsTheAlbumWithoutDecoding()
    {
        const QList<Track> tracks = {{440, 0.05, 6}, {1000, 0.5, 3}, {200, 0.3, 3}};
        const QStringList album = {QStringLiteral("0.flac"), QStringLiteral("1.flac"),
                                   QStringLiteral("2.flac")};
        const QString folder = FDir.filePath(QStringLiteral("mirror-src/Tones"));
        for (qsizetype i = 0; i < tracks.size(); ++i)
            QVERIFY(!flac(QStringLiteral("mirror-src/Tones/") + album[i], tracks[i],
                          {QStringLiteral("ALBUM=Tones")})
                         .isEmpty());
        const QString dest = out(QStringLiteral("mirror-out"));
        const QStringList mirror = {QStringLiteral("--mirror"), QStringLiteral("--replaygain"),
                                    QStringLiteral("-o"), dest, FDir.filePath(QStringLiteral("mirror-src"))};
        const auto mp3 = [&](int i) { return dest + QStringLiteral("/mirror-src/Tones/%1.mp3").arg(i); };
        const auto albumGain = [&](int i) {
            return gainOf(userTexts(mp3(i)).value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
        };

        const CliRun first = runCli(mirror);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains(QStringLiteral("3 converted, 0 re-tagged")), qPrintable(first.err));
        const std::optional<double> before =
            ffmpegLoudness({folder + u'/' + album[0], folder + u'/' + album[1], folder + u'/' + album[2]});
        QVERIFY(before);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(userTexts(mp3(i)).contains(QStringLiteral("QUENBY_LOUDNESS")));
            QVERIFY2(near(albumGain(i), -18 - *before), qPrintable(QString::number(albumGain(i))));
        }

        // The reference keeps the untouched audio; the mirror's sources lose theirs.
        QStringList reference;
        for (int i = 1; i < 3; ++i) {
            const QString kept = FDir.filePath(QStringLiteral("mirror-ref/") + album[i]);
            QVERIFY(QDir().mkpath(QFileInfo(kept).path()));
            QVERIFY(QFile::copy(folder + u'/' + album[i], kept));
            reference.append(kept);
            const std::filesystem::path path = QFile::encodeName(folder + u'/' + album[i]).toStdString();
            const auto modified = std::filesystem::last_write_time(path);
            QFile source(folder + u'/' + album[i]);
            QVERIFY(source.open(QIODevice::ReadWrite));
            const qint64 size = source.size();
            QVERIFY(source.seek(size / 3));
            QCOMPARE(source.write(QByteArray(size - size / 3, '\0')), size - size / 3);
            source.close();
            std::filesystem::last_write_time(path, modified);
        }
        const QString changed =
            flac(QStringLiteral("mirror-src/Tones/0.flac"), {1000, 0.7, 6}, {QStringLiteral("ALBUM=Tones")});
        QVERIFY(!changed.isEmpty());
        reference.prepend(changed);

        const CliRun second = runCli(mirror);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY2(second.err.contains(QStringLiteral("1 converted, 2 re-tagged")), qPrintable(second.err));
        QVERIFY(second.out.contains(QStringLiteral("converted: ") + changed));
        const std::optional<double> after = ffmpegLoudness(reference);
        QVERIFY(after);
        QVERIFY(std::abs(*after - *before) > 1); // the change shows in the album's figures
        for (int i = 0; i < 3; ++i)
            QVERIFY2(near(albumGain(i), -18 - *after), qPrintable(QString::number(albumGain(i))));

        // Tags in step stay as they are.
        const CliRun third = runCli(mirror);
        QVERIFY2(
            third.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 3 unchanged")),
            qPrintable(third.err));
    }
    // A copy made before --replaygain was asked for: its MP3s keep no measurement, so their
    // sources are decoded once, with no encoding, and the MP3s re-tagged. A removed track leaves
    // the album's figures to the tracks that remain.
    void mirrorTakesUpReplayGainAndRemovals()
    {
        const QString a =
            flac(QStringLiteral("later-src/Pair/a.flac"), {1000, 0.5, 3}, {QStringLiteral("ALBUM=Pair")});
        const QString b =
            flac(QStringLiteral("later-src/Pair/b.flac"), {200, 0.3, 4}, {QStringLiteral("ALBUM=Pair")});
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const QString dest = out(QStringLiteral("later-out"));
        const QStringList mirror = {QStringLiteral("--mirror"), QStringLiteral("-o"), dest,
                                    FDir.filePath(QStringLiteral("later-src"))};
        const QString mp3 = dest + QStringLiteral("/later-src/Pair/b.mp3");
        QCOMPARE(runCli(mirror).exitCode, 0);
        QVERIFY(!userTexts(mp3).contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));

        const CliRun measured = runCli(QStringList{QStringLiteral("--replaygain")} + mirror);
        QVERIFY2(measured.exitCode == 0, qPrintable(measured.err));
        QVERIFY2(measured.err.contains(QStringLiteral("0 converted, 2 re-tagged")), qPrintable(measured.err));
        QVERIFY(near(gainOf(userTexts(mp3).value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))),
                     -18 - *ffmpegLoudness({a, b})));
        QVERIFY(userTexts(mp3).contains(QStringLiteral("QUENBY_LOUDNESS")));

        QVERIFY(QFile::remove(a));
        const CliRun removed = runCli(QStringList{QStringLiteral("--replaygain")} + mirror);
        QVERIFY2(removed.err.contains(QStringLiteral("0 converted, 1 re-tagged, 0 moved, 1 removed")),
                 qPrintable(removed.err));
        QVERIFY(near(gainOf(userTexts(mp3).value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"))),
                     -18 - *ffmpegLoudness({b})));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCliLoudness)
#include "TestCliLoudness.moc"
