#include "CliOptions.h"

#include "FileNaming.h"
#include "FilePath.h"
#include "SizeBudget.h"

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
        QStringLiteral("Also convert the files in sub-folders (hidden folders skipped).")};
    QCommandLineOption onlyFlac{
        QStringLiteral("only-flac"),
        QStringLiteral("Take FLAC files only, leaving the WAV and AIFF files (.wav, .aif, .aiff, .aifc) "
                       "that are converted as well without it, and the lossy files (.mp3, .m4a, .ogg, "
                       ".oga, .opus) that are copied into the output folder as they are.")};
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
    QCommandLineOption encoder{
        QStringLiteral("encoder"),
        QStringLiteral("What runs LAME: library (LAME's library inside quenby-cli, the default) or lame "
                       "(the lame program, started for each file). Both write the same MP3 files."),
        QStringLiteral("library|lame")};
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
    QCommandLineOption watch{
        QStringLiteral("watch"),
        QStringLiteral("With --mirror: stay running and bring the copy in step as the library changes, a few "
                       "seconds after the changes stop. Ctrl+C ends it.")};
    QCommandLineOption copyArt{
        QStringLiteral("copy-art"),
        QStringLiteral("With --mirror: also keep cover.jpg, folder.jpg, front.jpg and front.png in step "
                       "(scaled down as covers are with --cover-size).")};

    QCommandLineOption portableNames{
        QStringLiteral("portable-names"),
        QStringLiteral("Make every name one that FAT, exFAT and Windows take, on any disk: the characters "
                       "? : \" * < > | \\, a trailing dot or space and names such as CON replaced, long "
                       "names shortened. Without it only what the disk refuses is replaced.")};
    QCommandLineOption replaceWith{
        QStringLiteral("replace-with"),
        QStringLiteral("The character that stands for one a name may not hold (default _)."),
        QStringLiteral("c")};
    QCommandLineOption noPlaylists{
        QStringLiteral("no-playlists"),
        QStringLiteral(
            "With --output-dir: write no playlists (.m3u, .m3u8) pointing at the MP3 files into it.")};
    QCommandLineOption replayGain{
        QStringLiteral("replaygain"),
        QStringLiteral("Measure each file's loudness (EBU R128) while converting it and write ReplayGain "
                       "tags for the track and its album where the FLAC file has none; "
                       "--replaygain=recompute measures and writes them whatever it has.")};
    // --replaygain=recompute as the parser reads it (see spelledForParser).
    QCommandLineOption replayGainRecompute{QStringLiteral("replaygain-recompute"), QString()};
    QCommandLineOption applyGain{
        QStringLiteral("apply-gain"),
        QStringLiteral("Scale the audio itself by the track's or the album's ReplayGain (the FLAC "
                       "file's, or measured), never so far that it clips; the tags then say 0 dB. "
                       "With --mirror an MP3 is encoded again only when its gain moves by more than "
                       "0.5 dB."),
        QStringLiteral("track|album")};
    QCommandLineOption include{
        QStringLiteral("include"),
        QStringLiteral("Take only the FLAC files that match <condition>, or another --include's (may be "
                       "repeated): a folder pattern over the path below the folder given, letters in any "
                       "case, where * and ? stand for characters within a name and ** for any folders "
                       "(\"Rock/**\", \"*/Live*\"; a pattern matches a folder's files too), or a tag "
                       "KEY=VALUE (\"genre=Rock\", key and value in any case, the value whole; any of "
                       "several values). A pattern holding = is written path:PATTERN."),
        QStringLiteral("condition")};
    QCommandLineOption exclude{
        QStringLiteral("exclude"),
        QStringLiteral("Leave out the FLAC files that match <condition> (as --include's; may be repeated), "
                       "also when an --include takes them. With --mirror, the MP3s made of the files left "
                       "out are removed, as those of deleted files are."),
        QStringLiteral("condition")};
    QCommandLineOption maxSize{
        QStringLiteral("max-size"),
        QStringLiteral("With --output-dir: fill it with whole albums (the files of a folder), in the "
                       "sources' order, up to <size> (16G, 500M, 700000K or bytes; K, M, G, T are powers "
                       "of 1024), counting the size of an MP3 already there and an estimate for the "
                       "others; from the first album that does not fit on, the albums are left out, "
                       "and with --mirror their MP3s go."),
        QStringLiteral("size")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("Take the options of the profile <name> (see --list-profiles); options given on "
                       "the command line win over the profile's."),
        QStringLiteral("name")};
    QCommandLineOption listProfiles{QStringLiteral("list-profiles"),
                                    QStringLiteral("Print the profiles and their options.")};

    QList<const QCommandLineOption*> all() const
    {
        return {&outputDir,     &recursive,   &onlyFlac,    &jobs,        &existing,
                &vbr,           &cbr,         &abr,         &highQuality, &encoder,
                &noTags,        &noCover,     &id3v23,      &id3v24,      &id3v1,
                &coverSize,     &mirror,      &dryRun,      &watch,       &copyArt,
                &portableNames, &replaceWith, &noPlaylists, &replayGain,  &replayGainRecompute,
                &applyGain,     &include,     &exclude,     &maxSize,     &profile,
                &listProfiles};
    }

    void addTo(QCommandLineParser& parser) const
    {
        for (const QCommandLineOption* option : all())
            parser.addOption(*option);
    }

    Definition() { replayGainRecompute.setFlags(QCommandLineOption::HiddenFromHelp); }
};

// The parser knows no option that takes a value only sometimes: --replaygain=recompute is read as
// an option of its own.
QStringList spelledForParser(QStringList arguments)
{
    for (QString& argument : arguments) {
        if (argument == QStringLiteral("--"))
            break;
        if (argument == QStringLiteral("--replaygain=recompute"))
            argument = QStringLiteral("--replaygain-recompute");
    }
    return arguments;
}

// Options of which one given on the command line sets aside all of a profile's.
const QList<QStringList> Alternatives = {
    {QStringLiteral("vbr"), QStringLiteral("cbr"), QStringLiteral("abr")},
    {QStringLiteral("id3v2.3"), QStringLiteral("id3v2.4")},
    {QStringLiteral("replaygain"), QStringLiteral("replaygain-recompute")},
};

// Options that only go with --mirror, left out of a profile's when the run is no mirror.
const QStringList MirrorOnly = {QStringLiteral("copy-art"), QStringLiteral("dry-run")};

// What a profile may not hold.
const QStringList NotInProfiles = {QStringLiteral("profile"), QStringLiteral("list-profiles"),
                                   QStringLiteral("help"), QStringLiteral("version"),
                                   QStringLiteral("watch")};

QString longName(const QCommandLineOption& option)
{
    QString longest;
    for (const QString& name : option.names())
        if (name.size() > longest.size())
            longest = name;
    return longest;
}

const QCommandLineOption* findOption(const Definition& d, const QString& name)
{
    for (const QCommandLineOption* option : d.all())
        if (option->names().contains(name))
            return option;
    return nullptr;
}

// True when the command line gives name or one of its alternatives.
bool givenOrAlternative(const QCommandLineParser& given, const Definition& d, const QString& name)
{
    QStringList names{name};
    for (const QStringList& group : Alternatives)
        if (group.contains(name))
            names = group;
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return findOption(d, n) && given.isSet(n); });
}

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
    if (!parser.parse(QStringList{QStringLiteral("quenby-cli")} + spelledForParser(arguments)))
        return parser.errorText();

    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.arguments = parser.positionalArguments();
    options.recursive = parser.isSet(d.recursive);
    options.formats = parser.isSet(d.onlyFlac) ? SourceFormats::Flac : SourceFormats::FlacWavAiff;
    options.playlists = !parser.isSet(d.noPlaylists);
    BatchSettings& settings = options.settings;
    // --no-tags writes no tag at all, whatever the other tag options say.
    const bool tags = !parser.isSet(d.noTags);
    settings.tagging.sourceTags = tags;
    settings.tagging.pictures = tags && !parser.isSet(d.noCover);
    settings.tagging.id3v23 = !parser.isSet(d.id3v24);
    settings.tagging.id3v1 = tags && parser.isSet(d.id3v1);
    settings.encoder.highQuality = parser.isSet(d.highQuality);
    // Either encoder gets the source's own resolution, as `flac -dc | lame` does.
    settings.fullResolution = true;
    settings.engine = EncoderEngine::Library;
    if (parser.isSet(d.encoder)) {
        const QString choice = parser.value(d.encoder);
        if (choice == QStringLiteral("lame"))
            settings.engine = EncoderEngine::Program;
        else if (choice != QStringLiteral("library"))
            return QStringLiteral("--encoder takes library or lame, not \"%1\"").arg(choice);
    }
    settings.jobs = QThread::idealThreadCount();
    settings.numberPastWantedNames = true;

    if (parser.isSet(d.id3v23) && parser.isSet(d.id3v24))
        return QStringLiteral("choose one of --id3v2.3 and --id3v2.4");
    if (parser.isSet(d.coverSize) &&
        !readNumber(parser.value(d.coverSize), 16, 10000, settings.tagging.coverSize))
        return QStringLiteral("--cover-size takes a number of pixels from 16 to 10000, not \"%1\"")
            .arg(parser.value(d.coverSize));
    options.listProfiles = parser.isSet(d.listProfiles);
    options.profile = parser.value(d.profile);
    settings.names.fit = true;
    settings.names.portable = parser.isSet(d.portableNames);
    if (parser.isSet(d.replaceWith)) {
        const QString replacement = parser.value(d.replaceWith);
        const bool oneCharacter =
            replacement.size() == 1 || (replacement.size() == 2 && replacement.at(0).isHighSurrogate());
        if (!oneCharacter || replacement.at(0).unicode() < 0x20 || IsPathDelimiter(replacement.at(0)) ||
            fatRefusedCharacters().contains(replacement.at(0)) || replacement == QStringLiteral(".") ||
            replacement == QStringLiteral(" "))
            return QStringLiteral("--replace-with takes one character that names may hold, not \"%1\"")
                .arg(replacement);
        settings.names.replacement = replacement;
    }

    options.loudness.recompute = parser.isSet(d.replayGainRecompute);
    options.loudness.replayGain = parser.isSet(d.replayGain) || options.loudness.recompute;
    if (parser.isSet(d.applyGain)) {
        const QString mode = parser.value(d.applyGain);
        if (mode == QStringLiteral("track"))
            options.loudness.apply = GainMode::Track;
        else if (mode == QStringLiteral("album"))
            options.loudness.apply = GainMode::Album;
        else
            return QStringLiteral("--apply-gain takes track or album, not \"%1\"").arg(mode);
    }

    for (const QString& condition : parser.values(d.include))
        if (const QString problem = options.selection.include(condition); !problem.isEmpty())
            return QStringLiteral("--include: %1").arg(problem);
    for (const QString& condition : parser.values(d.exclude))
        if (const QString problem = options.selection.exclude(condition); !problem.isEmpty())
            return QStringLiteral("--exclude: %1").arg(problem);
    if (parser.isSet(d.maxSize)) {
        options.maxSize = readSizeText(parser.value(d.maxSize));
        if (options.maxSize <= 0)
            return QStringLiteral("--max-size takes a size such as 16G, 500M, 700000K or a number of bytes, "
                                  "not \"%1\"")
                .arg(parser.value(d.maxSize));
        if (!parser.isSet(d.outputDir))
            return QStringLiteral("--max-size needs --output-dir");
    }

    options.mirror = parser.isSet(d.mirror);
    options.dryRun = parser.isSet(d.dryRun);
    options.copyArt = parser.isSet(d.copyArt);
    options.watch = parser.isSet(d.watch);
    if ((options.dryRun || options.copyArt || options.watch) && !options.mirror)
        return QStringLiteral("--dry-run, --watch and --copy-art go with --mirror");
    if (options.dryRun && options.watch)
        return QStringLiteral("--watch changes the copy: leave out --dry-run");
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

QString profileArguments(const QList<std::pair<QString, QString>>& values, QStringList& arguments)
{
    const Definition d;
    for (const auto& [name, value] : values) {
        const QCommandLineOption* option = findOption(d, name);
        if (!option || name.size() == 1 || option == &d.replayGainRecompute)
            return QStringLiteral("unknown option \"%1\"").arg(name);
        if (option == &d.replayGain && value == QStringLiteral("recompute")) {
            arguments.append(QStringLiteral("--replaygain=recompute"));
            continue;
        }
        if (!option->valueName().isEmpty())
            arguments.append(QStringLiteral("--%1=%2").arg(name, value));
        else if (value == QStringLiteral("true"))
            arguments.append(QStringLiteral("--") + name);
        else if (value != QStringLiteral("false"))
            return QStringLiteral("%1 takes true or false, not \"%2\"").arg(name, value);
    }
    return {};
}

QString withProfile(const QStringList& profile, const QStringList& commandLine, QStringList& merged)
{
    const Definition d;
    QCommandLineParser fromProfile;
    QCommandLineParser given;
    d.addTo(fromProfile);
    d.addTo(given);
    fromProfile.addHelpOption();
    fromProfile.addVersionOption();
    if (!fromProfile.parse(QStringList{QStringLiteral("quenby-cli")} + spelledForParser(profile)))
        return fromProfile.errorText();
    if (!fromProfile.positionalArguments().isEmpty())
        return QStringLiteral("a profile holds options only, not \"%1\"")
            .arg(fromProfile.positionalArguments().constFirst());
    for (const QString& name : NotInProfiles)
        if (fromProfile.isSet(name))
            return QStringLiteral("a profile cannot hold --%1").arg(name);
    // Errors on the command line are reported when the merged arguments are read.
    given.parse(QStringList{QStringLiteral("quenby-cli")} + spelledForParser(commandLine));
    const bool mirror = given.isSet(d.mirror) || fromProfile.isSet(d.mirror);

    merged.clear();
    for (const QCommandLineOption* option : d.all()) {
        const QString name = longName(*option);
        if (!fromProfile.isSet(*option) || givenOrAlternative(given, d, name) ||
            (MirrorOnly.contains(name) && !mirror))
            continue;
        if (option->valueName().isEmpty())
            merged.append(QStringLiteral("--") + name);
        else
            for (const QString& value : fromProfile.values(*option))
                merged.append(QStringLiteral("--%1=%2").arg(name, value));
    }
    merged += commandLine;
    return {};
}
