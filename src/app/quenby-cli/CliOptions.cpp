#include "CliOptions.h"

#include "FilePath.h"

#include <QCommandLineParser>
#include <QThread>

#include <algorithm>
#include <array>

namespace {

// The bitrates that the encoder takes for a constant bitrate, in kbit/s.
constexpr std::array<int, 17> CbrBitrates = {8,  16,  24,  32,  40,  48,  56,  64, 80,
                                             96, 112, 128, 160, 192, 224, 256, 320};

struct Definition
{
    QCommandLineOption outputDir{
        {QStringLiteral("o"), QStringLiteral("output-dir")},
        QStringLiteral("Write the MP3 files into <dir> (made when missing) instead of next to "
                       "their sources; with -r the folder tree is rebuilt below it."),
        QStringLiteral("dir")};
    QCommandLineOption recursive{
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Also convert the FLAC files in sub-folders (hidden folders skipped).")};
    QCommandLineOption jobs{
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Convert <n> files at once (default: the number of processors, %1).")
            .arg(QThread::idealThreadCount()),
        QStringLiteral("n")};
    QCommandLineOption existing{
        QStringLiteral("existing"),
        QStringLiteral("When the MP3 file exists: number (write \"Song (2).mp3\", the "
                       "default), skip (leave it and convert nothing), or overwrite "
                       "(replace it once the new file is complete)."),
        QStringLiteral("number|skip|overwrite")};
    QCommandLineOption vbr{
        QStringLiteral("vbr"),
        QStringLiteral("Variable bitrate of quality <q>, 0 (best) to 9 (smallest); default 5."),
        QStringLiteral("q")};
    QCommandLineOption cbr{QStringLiteral("cbr"), QStringLiteral("Constant bitrate of <kbps> kbit/s."),
                           QStringLiteral("kbps")};
    QCommandLineOption abr{QStringLiteral("abr"),
                           QStringLiteral("Average bitrate of <kbps> kbit/s, 8 to 320."),
                           QStringLiteral("kbps")};
    QCommandLineOption highQuality{QStringLiteral("high-quality"),
                                   QStringLiteral("Slower, more careful encoding.")};
    QCommandLineOption noTags{QStringLiteral("no-tags"),
                              QStringLiteral("Do not copy the tags and the pictures into the MP3 files.")};
    QCommandLineOption noCover{
        QStringLiteral("no-cover"),
        QStringLiteral("Copy the tags but not the pictures (front cover and others).")};
    QCommandLineOption id3v23{QStringLiteral("id3v2.3"),
                              QStringLiteral("Write ID3v2.3 tags (UTF-16), which every player and car "
                                             "stereo reads (the default).")};
    QCommandLineOption id3v24{QStringLiteral("id3v2.4"),
                              QStringLiteral("Write ID3v2.4 tags (UTF-8) instead: several values "
                                             "apart, full dates, but unseen by older players.")};
    QCommandLineOption id3v1{QStringLiteral("id3v1"),
                             QStringLiteral("Also write an ID3v1 tag at the end (Latin-1 fields only).")};
    QCommandLineOption coverSize{
        QStringLiteral("cover-size"),
        QStringLiteral("Scale a front cover larger than <px> pixels on its longest side down to that "
                       "size, as a baseline JPEG (smaller ones are kept as they are)."),
        QStringLiteral("px")};
    QCommandLineOption mirror{
        QStringLiteral("mirror"),
        QStringLiteral("Keep an MP3 copy of the folders in step below --output-dir: convert what is "
                       "new or changed, re-tag what only has new tags, move what was moved and remove "
                       "the MP3 files Quenby made for FLAC files that are gone.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("With --mirror: print what would be done and change nothing.")};
    QCommandLineOption copyArt{
        QStringLiteral("copy-art"),
        QStringLiteral("With --mirror: also keep cover.jpg, folder.jpg, front.jpg and front.png in step.")};

    void addTo(QCommandLineParser& parser) const
    {
        for (const QCommandLineOption* option :
             {&outputDir, &recursive, &jobs, &existing, &vbr, &cbr, &abr, &highQuality, &noTags, &noCover,
              &id3v23, &id3v24, &id3v1, &coverSize, &mirror, &dryRun, &copyArt})
            parser.addOption(*option);
    }
};

// Value as a whole number within Low..High; false when it is not one.
bool readNumber(const QString& value, int low, int high, int& number)
{
    bool ok = false;
    number = value.toInt(&ok);
    return ok && number >= low && number <= high;
}

QString commaList(const auto& numbers)
{
    QStringList texts;
    for (const int number : numbers)
        texts.append(QString::number(number));
    return texts.join(QStringLiteral(", "));
}

} // namespace

QString cliHelpText()
{
    QCommandLineParser parser;
    Definition().addTo(parser);
    parser.addHelpOption();
    parser.addVersionOption();
    return parser.helpText();
}

QString parseCliOptions(const QStringList& arguments, CliOptions& options)
{
    QCommandLineParser parser;
    const Definition d;
    d.addTo(parser);
    parser.addHelpOption();
    parser.addVersionOption();
    if (!parser.parse(QStringList{QStringLiteral("quenby-cli")} + arguments))
        return parser.errorText();

    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.arguments = parser.positionalArguments();
    options.recursive = parser.isSet(d.recursive);
    BatchSettings& settings = options.settings;
    // --no-tags writes no tag at all, whatever the other tag options say.
    const bool tags = !parser.isSet(d.noTags);
    settings.tagging.sourceTags = tags;
    settings.tagging.pictures = tags && !parser.isSet(d.noCover);
    settings.tagging.id3v23 = !parser.isSet(d.id3v24);
    settings.tagging.id3v1 = tags && parser.isSet(d.id3v1);
    settings.encoder.highQuality = parser.isSet(d.highQuality);
    settings.jobs = QThread::idealThreadCount();
    settings.numberPastWantedNames = true;

    if (parser.isSet(d.id3v23) && parser.isSet(d.id3v24))
        return QStringLiteral("choose one of --id3v2.3 and --id3v2.4");
    if (parser.isSet(d.coverSize) &&
        !readNumber(parser.value(d.coverSize), 16, 10000, settings.tagging.coverSize))
        return QStringLiteral("--cover-size takes a number of pixels from 16 to 10000, not \"%1\"")
            .arg(parser.value(d.coverSize));

    options.mirror = parser.isSet(d.mirror);
    options.dryRun = parser.isSet(d.dryRun);
    options.copyArt = parser.isSet(d.copyArt);
    if ((options.dryRun || options.copyArt) && !options.mirror)
        return QStringLiteral("--dry-run and --copy-art go with --mirror");
    if (options.mirror && (parser.isSet(d.existing) || parser.isSet(d.noTags)))
        return QStringLiteral("--mirror decides for each MP3 itself: leave out --existing and --no-tags");
    if (options.mirror && !parser.isSet(d.outputDir))
        return QStringLiteral("--mirror needs --output-dir");

    if (parser.isSet(d.outputDir)) {
        options.outputFolderGiven = true;
        settings.output = {false, parser.value(d.outputDir)};
        if (settings.output.folder.isEmpty())
            return QStringLiteral("--output-dir needs a folder");
    }
    if (parser.isSet(d.jobs) && !readNumber(parser.value(d.jobs), 1, 256, settings.jobs))
        return QStringLiteral("--jobs takes a number of files from 1 to 256, not \"%1\"")
            .arg(parser.value(d.jobs));
    if (parser.isSet(d.existing)) {
        const QString choice = parser.value(d.existing);
        if (choice == QStringLiteral("number"))
            settings.existing = ExistingOutput::Number;
        else if (choice == QStringLiteral("skip"))
            settings.existing = ExistingOutput::Skip;
        else if (choice == QStringLiteral("overwrite"))
            settings.existing = ExistingOutput::Overwrite;
        else
            return QStringLiteral("--existing takes number, skip or overwrite, not \"%1\"").arg(choice);
    }

    const int modes = int(parser.isSet(d.vbr)) + int(parser.isSet(d.cbr)) + int(parser.isSet(d.abr));
    if (modes > 1)
        return QStringLiteral("choose one of --vbr, --cbr and --abr");
    if (parser.isSet(d.vbr)) {
        settings.encoder.mode = bmVBR;
        if (!readNumber(parser.value(d.vbr), 0, 9, settings.encoder.value))
            return QStringLiteral("--vbr takes a quality from 0 (best) to 9, not \"%1\"")
                .arg(parser.value(d.vbr));
    } else if (parser.isSet(d.cbr)) {
        settings.encoder.mode = bmCBR;
        if (!readNumber(parser.value(d.cbr), 8, 320, settings.encoder.value) ||
            std::find(CbrBitrates.begin(), CbrBitrates.end(), settings.encoder.value) == CbrBitrates.end())
            return QStringLiteral("--cbr takes one of %1 (kbit/s), not \"%2\"")
                .arg(commaList(CbrBitrates), parser.value(d.cbr));
    } else if (parser.isSet(d.abr)) {
        settings.encoder.mode = bmABR;
        if (!readNumber(parser.value(d.abr), 8, 320, settings.encoder.value))
            return QStringLiteral("--abr takes a bitrate from 8 to 320 (kbit/s), not \"%1\"")
                .arg(parser.value(d.abr));
    }
    return {};
}
