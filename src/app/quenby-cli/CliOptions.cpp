/*
 * Turns command-line words into the settings of a conversion run, in two steps. readCliArguments
 * parses them with the options of Definition, checks the values and keeps in CliGivenOptions what
 * was given, leaving the rest unset; resolveCliOptions then fills in defaults and checks how the
 * options go together. A profile fits between the two: profileArguments writes its name and value
 * pairs as arguments to be read the same way, and withProfile merges the outcome under the command
 * line's. The functions that can refuse their input return a message, which is empty on success.
 */
#include "CliOptions.h"

#include "conversion/Batch/SizeBudget.h"
#include "conversion/Conversion/FileNaming.h"
#include "platform/Paths/FilePath.h"

#include <QCommandLineParser>
#include <QThread>

#include <algorithm>
#include <array>

namespace {

// The bitrates that the encoder takes for a constant bitrate, in kbit/s.
constexpr std::array<int, 17> CbrBitrates = {8,  16,  24,  32,  40,  48,  56,  64, 80,
                                             96, 112, 128, 160, 192, 224, 256, 320};

// The one table of options behind the help text, the parser and the profile reader, so that what
// is described, read and allowed in a profile stays the same. A new option needs a member here, an
// entry in all(), and handling in readCliArguments, withProfile and resolveCliOptions.
struct Definition
{
    // The last argument, the value's name, does more than label the help: when it is there the
    // parser demands a value, and profileArguments looks at it to tell such options from plain
    // switches.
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
    // The processor count is put in when a Definition is built, from the same call that
    // resolveCliOptions falls back on when no number of jobs is given.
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
    // Has no value name, although one form takes a value: with one, a plain --replaygain would
    // swallow the argument after it, such as the folder to convert.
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

    // An option missing from this list is neither parsed nor shown in the help nor found for a
    // profile. The pointers lead into this object, so they are good only as long as it lives.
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

    // The help describes both forms under --replaygain; the internal spelling is accepted by the
    // parser but not listed.
    Definition() { replayGainRecompute.setFlags(QCommandLineOption::HiddenFromHelp); }
};

// The parser knows no option that takes a value only sometimes: --replaygain=recompute is read as
// an option of its own.
QStringList spelledForParser(QStringList arguments)
{
    // The list was taken by value, so the respelling does not reach the caller's arguments.
    // Another value, as in --replaygain=yes, is left as it is, and the parser then reports that
    // the option takes none.
    for (QString& argument : arguments) {
        // What follows "--" is a file or folder name even when it looks like an option, so it must
        // keep its spelling.
        if (argument == QStringLiteral("--"))
            break;
        if (argument == QStringLiteral("--replaygain=recompute"))
            argument = QStringLiteral("--replaygain-recompute");
    }
    return arguments;
}

// Matches short names as well as long ones: "o" and "output-dir" find the same option. The result
// points into d and must not outlive it; it is null for an unknown name.
const QCommandLineOption* findOption(const Definition& d, const QString& name)
{
    for (const QCommandLineOption* option : d.all())
        if (option->names().contains(name))
            return option;
    return nullptr;
}

// Value as a whole number within Low..High; false when it is not one.
bool readNumber(const QString& value, int low, int high, int& number)
{
    // toInt refuses an empty text, trailing letters and numbers too large for an int. number is
    // written even when the result is false (0 for a text that is no number), so callers use it
    // only after success.
    bool ok = false;
    number = value.toInt(&ok);
    return ok && number >= low && number <= high;
}

// Joins the numbers for a message: 8, 16 and 24 become "8, 16, 24".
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
    // Nothing is parsed here; the parser is filled just as in readCliArguments, so that the help
    // lists the options which that function accepts.
    QCommandLineParser parser;
    Definition().addTo(parser);
    parser.addHelpOption();
    parser.addVersionOption();
    return parser.helpText();
}

// Stops at the first problem and returns its message. given is untouched when the parser itself
// refuses the arguments, but partly filled when a later check does, so it is to be used only after
// an empty result. Values stay unset when their option was not given, which lets withProfile and
// resolveCliOptions tell "not given" from a choice that equals the default.
QString readCliArguments(const QStringList& arguments, CliGivenOptions& given)
{
    QCommandLineParser parser;
    const Definition d;
    d.addTo(parser);
    parser.addHelpOption();
    parser.addVersionOption();
    // parse takes the first entry for the program's name and skips it, hence the one put in front.
    // Unlike process, it neither prints nor ends the program on an error, so the message can go
    // back to the caller.
    if (!parser.parse(QStringList{QStringLiteral("quenby-cli")} + spelledForParser(arguments)))
        return parser.errorText();

    given = CliGivenOptions();
    given.help = parser.isSet(QStringLiteral("help"));
    given.version = parser.isSet(QStringLiteral("version"));
    given.arguments = parser.positionalArguments();
    given.recursive = parser.isSet(d.recursive);
    given.onlyFlac = parser.isSet(d.onlyFlac);
    given.noPlaylists = parser.isSet(d.noPlaylists);
    given.noTags = parser.isSet(d.noTags);
    given.noCover = parser.isSet(d.noCover);
    given.id3v1 = parser.isSet(d.id3v1);
    given.highQuality = parser.isSet(d.highQuality);
    if (parser.isSet(d.encoder)) {
        const QString choice = parser.value(d.encoder);
        if (choice == QStringLiteral("lame"))
            given.engine = EncoderEngine::Program;
        else if (choice == QStringLiteral("library"))
            given.engine = EncoderEngine::Library;
        else
            return QStringLiteral("--encoder takes library or lame, not \"%1\"").arg(choice);
    }

    // The two contradict each other, and given.id3v23 has room for one answer only.
    if (parser.isSet(d.id3v23) && parser.isSet(d.id3v24))
        return QStringLiteral("choose one of --id3v2.3 and --id3v2.4");
    // With neither option the value stays unset, so that a profile or the default decides;
    // --id3v2.4 alone stores false, which counts as a choice.
    if (parser.isSet(d.id3v23) || parser.isSet(d.id3v24))
        given.id3v23 = parser.isSet(d.id3v23);
    if (parser.isSet(d.coverSize)) {
        int size = 0;
        // For an option given twice, value returns the last one, here as for the other options
        // that take a single value.
        if (!readNumber(parser.value(d.coverSize), 16, 10000, size))
            return QStringLiteral("--cover-size takes a number of pixels from 16 to 10000, not \"%1\"")
                .arg(parser.value(d.coverSize));
        given.coverSize = size;
    }
    given.listProfiles = parser.isSet(d.listProfiles);
    if (parser.isSet(d.profile))
        given.profile = parser.value(d.profile);
    given.portableNames = parser.isSet(d.portableNames);
    if (parser.isSet(d.replaceWith)) {
        // Sizes count UTF-16 units: a character beyond U+FFFF, such as an emoji, has size 2 and
        // starts with a high surrogate, and is still one character.
        const QString replacement = parser.value(d.replaceWith);
        const bool oneCharacter =
            replacement.size() == 1 || (replacement.size() == 2 && replacement.at(0).isHighSurrogate());
        // The replacement must not itself be something that has to be replaced: control
        // characters, path delimiters, the characters FAT refuses, and a dot or a space, which may
        // not end a portable name. The size test comes first because at(0) needs a character; an
        // empty value is refused by it.
        if (!oneCharacter || replacement.at(0).unicode() < 0x20 || IsPathDelimiter(replacement.at(0)) ||
            fatRefusedCharacters().contains(replacement.at(0)) || replacement == QStringLiteral(".") ||
            replacement == QStringLiteral(" "))
            return QStringLiteral("--replace-with takes one character that names may hold, not \"%1\"")
                .arg(replacement);
        given.replaceWith = replacement;
    }

    // Three states: unset means no measuring, false means figures only where the file has none,
    // true means measuring whatever it has. When both forms are given, recompute wins.
    if (parser.isSet(d.replayGainRecompute))
        given.replayGain = true;
    else if (parser.isSet(d.replayGain))
        given.replayGain = false;
    if (parser.isSet(d.applyGain)) {
        const QString mode = parser.value(d.applyGain);
        if (mode == QStringLiteral("track"))
            given.applyGain = GainMode::Track;
        else if (mode == QStringLiteral("album"))
            given.applyGain = GainMode::Album;
        else
            return QStringLiteral("--apply-gain takes track or album, not \"%1\"").arg(mode);
    }

    // Serves only to find faulty conditions while it is still known which option they came from,
    // and is then dropped. given keeps the texts, from which resolveCliOptions builds the
    // Selection that is used.
    Selection check;
    if (parser.isSet(d.include)) {
        // values, not value: these options may be repeated, and each condition counts.
        for (const QString& condition : parser.values(d.include))
            if (const QString problem = check.include(condition); !problem.isEmpty())
                return QStringLiteral("--include: %1").arg(problem);
        given.include = parser.values(d.include);
    }
    if (parser.isSet(d.exclude)) {
        for (const QString& condition : parser.values(d.exclude))
            if (const QString problem = check.exclude(condition); !problem.isEmpty())
                return QStringLiteral("--exclude: %1").arg(problem);
        given.exclude = parser.values(d.exclude);
    }
    if (parser.isSet(d.maxSize)) {
        given.maxSize = readSizeText(parser.value(d.maxSize));
        // Zero and negative results end here, so resolveCliOptions can take over the size without
        // another check.
        if (*given.maxSize <= 0)
            return QStringLiteral("--max-size takes a size such as 16G, 500M, 700000K or a number of bytes, "
                                  "not \"%1\"")
                .arg(parser.value(d.maxSize));
    }

    given.mirror = parser.isSet(d.mirror);
    given.dryRun = parser.isSet(d.dryRun);
    given.copyArt = parser.isSet(d.copyArt);
    given.watch = parser.isSet(d.watch);

    if (parser.isSet(d.outputDir)) {
        given.outputDir = parser.value(d.outputDir);
        // --output-dir= gets past the parser with an empty value, so it has to be caught here.
        if (given.outputDir->isEmpty())
            return QStringLiteral("--output-dir needs a folder");
    }
    if (parser.isSet(d.jobs)) {
        int jobs = 0;
        if (!readNumber(parser.value(d.jobs), 1, 256, jobs))
            return QStringLiteral("--jobs takes a number of files from 1 to 256, not \"%1\"")
                .arg(parser.value(d.jobs));
        given.jobs = jobs;
    }
    if (parser.isSet(d.existing)) {
        const QString choice = parser.value(d.existing);
        if (choice == QStringLiteral("number"))
            given.existing = ExistingOutput::Number;
        else if (choice == QStringLiteral("skip"))
            given.existing = ExistingOutput::Skip;
        else if (choice == QStringLiteral("overwrite"))
            given.existing = ExistingOutput::Overwrite;
        else
            return QStringLiteral("--existing takes number, skip or overwrite, not \"%1\"").arg(choice);
    }

    // Counts the modes given: --vbr 2 with --cbr 192 makes 2 and is refused, since given.bitrate
    // holds a single mode with its value.
    const int modes = int(parser.isSet(d.vbr)) + int(parser.isSet(d.cbr)) + int(parser.isSet(d.abr));
    if (modes > 1)
        return QStringLiteral("choose one of --vbr, --cbr and --abr");
    int value = 0;
    if (parser.isSet(d.vbr)) {
        if (!readNumber(parser.value(d.vbr), 0, 9, value))
            return QStringLiteral("--vbr takes a quality from 0 (best) to 9, not \"%1\"")
                .arg(parser.value(d.vbr));
        given.bitrate = {bmVBR, value};
    } else if (parser.isSet(d.cbr)) {
        // The range alone is not enough: 200 lies within 8 to 320 but is missing from CbrBitrates
        // and is refused, while 192 passes.
        if (!readNumber(parser.value(d.cbr), 8, 320, value) ||
            std::find(CbrBitrates.begin(), CbrBitrates.end(), value) == CbrBitrates.end())
            return QStringLiteral("--cbr takes one of %1 (kbit/s), not \"%2\"")
                .arg(commaList(CbrBitrates), parser.value(d.cbr));
        given.bitrate = {bmCBR, value};
    } else if (parser.isSet(d.abr)) {
        // An average may be any whole number in the range, so 200, refused for --cbr, is fine
        // here.
        if (!readNumber(parser.value(d.abr), 8, 320, value))
            return QStringLiteral("--abr takes a bitrate from 8 to 320 (kbit/s), not \"%1\"")
                .arg(parser.value(d.abr));
        given.bitrate = {bmABR, value};
    }
    return {};
}

// Fills in defaults and checks the options against each other. These checks wait until here so
// that they see a merged set as a whole: --mirror may come from a profile and the --output-dir it
// needs from the command line. After a message, options is only partly filled and not to be used.
QString resolveCliOptions(const CliGivenOptions& given, CliOptions& options)
{
    options = CliOptions();
    options.given = given;
    options.help = given.help;
    options.version = given.version;
    options.arguments = given.arguments;
    options.recursive = given.recursive;
    options.formats = given.onlyFlac ? SourceFormats::Flac : SourceFormats::FlacWavAiff;
    options.playlists = !given.noPlaylists;
    BatchSettings& settings = options.settings;
    // --no-tags writes no tag at all, whatever the other tag options say.
    const bool tags = !given.noTags;
    // Without tags the pictures and the ID3v1 tag must go too, so each of those switches is
    // combined with tags.
    settings.tagging.sourceTags = tags;
    settings.tagging.pictures = tags && !given.noCover;
    settings.tagging.id3v23 = given.id3v23.value_or(true);
    settings.tagging.id3v1 = tags && given.id3v1;
    // Without the option the value that BatchSettings starts with stays, as for the bitrate below.
    if (given.coverSize)
        settings.tagging.coverSize = *given.coverSize;
    settings.encoder.highQuality = given.highQuality;
    if (given.bitrate) {
        settings.encoder.mode = given.bitrate->first;
        settings.encoder.value = given.bitrate->second;
    }
    // Either encoder gets the source's own resolution, as `flac -dc | lame` does.
    settings.fullResolution = true;
    settings.engine = given.engine.value_or(EncoderEngine::Library);
    settings.jobs = given.jobs.value_or(QThread::idealThreadCount());
    settings.numberPastWantedNames = true;
    settings.existing = given.existing.value_or(settings.existing);
    options.listProfiles = given.listProfiles;
    options.profile = given.profile.value_or(QString());
    settings.names.fit = true;
    settings.names.portable = given.portableNames;
    if (given.replaceWith)
        settings.names.replacement = *given.replaceWith;

    // Splits the three states again: unset gives false and false, a plain --replaygain true and
    // false, recompute true and true. Reading the value in place of has_value() would make a plain
    // --replaygain look as if it had not been given.
    options.loudness.replayGain = given.replayGain.has_value();
    options.loudness.recompute = given.replayGain.value_or(false);
    options.loudness.apply = given.applyGain.value_or(GainMode::None);

    // The conditions were found valid when they were read.
    for (const QString& condition : given.include.value_or(QStringList()))
        options.selection.include(condition);
    for (const QString& condition : given.exclude.value_or(QStringList()))
        options.selection.exclude(condition);
    // Checked on given, since an output folder is known to be wanted only by the option being
    // there.
    if (given.maxSize) {
        options.maxSize = *given.maxSize;
        if (!given.outputDir)
            return QStringLiteral("--max-size needs --output-dir");
    }

    options.mirror = given.mirror;
    options.dryRun = given.dryRun;
    options.copyArt = given.copyArt;
    options.watch = given.watch;
    // After withProfile this can only be about the command line's own options: a profile's
    // --copy-art and --dry-run are merged only into a mirror run, and its --watch is refused.
    if ((options.dryRun || options.copyArt || options.watch) && !options.mirror)
        return QStringLiteral("--dry-run, --watch and --copy-art go with --mirror");
    if (options.dryRun && options.watch)
        return QStringLiteral("--watch changes the copy: leave out --dry-run");
    // Looks at given, not at the settings, because settings.existing holds a value even when the
    // option was left out. So --existing number is refused as well, and so is an --existing or
    // --no-tags that a profile brought in.
    if (options.mirror && (given.existing || given.noTags))
        return QStringLiteral("--mirror decides for each MP3 itself: leave out --existing and --no-tags");
    if (options.mirror && !given.outputDir)
        return QStringLiteral("--mirror needs --output-dir");

    if (given.outputDir) {
        options.outputFolderGiven = true;
        settings.output = {false, *given.outputDir};
    }
    return {};
}

// The short way for arguments without a profile to merge: a --profile among them is only noted by
// name in options, not applied. options is untouched when reading fails, and reset by
// resolveCliOptions otherwise.
QString parseCliOptions(const QStringList& arguments, CliOptions& options)
{
    CliGivenOptions given;
    if (const QString problem = readCliArguments(arguments, given); !problem.isEmpty())
        return problem;
    return resolveCliOptions(given, options);
}

// Writes a profile's pairs as arguments that readCliArguments understands, so that values are
// checked there by the same rules. {"vbr", "2"} becomes --vbr=2, {"recursive", "true"} becomes
// --recursive, and {"recursive", "false"} adds nothing. Arguments are appended, and those of
// earlier pairs remain when a later pair is refused.
QString profileArguments(const QList<std::pair<QString, QString>>& values, QStringList& arguments)
{
    const Definition d;
    for (const auto& [name, value] : values) {
        const QCommandLineOption* option = findOption(d, name);
        // findOption also knows short names and the internal spelling of recompute; a profile may
        // use neither, so "o" is unknown here while "output-dir" is taken.
        if (!option || name.size() == 1 || option == &d.replayGainRecompute)
            return QStringLiteral("unknown option \"%1\"").arg(name);
        // Must come before the general cases: --replaygain has no value name, so "recompute" would
        // be refused there as neither true nor false.
        if (option == &d.replayGain && value == QStringLiteral("recompute")) {
            arguments.append(QStringLiteral("--replaygain=recompute"));
            continue;
        }
        // Joined with "=" so that a value starting with "-" stays with its option. Name and value
        // go into one arg call, which fills both places at once; with two calls, a "%2" inside the
        // name or a "%1" inside the value could be taken for a place to fill.
        if (!option->valueName().isEmpty())
            arguments.append(QStringLiteral("--%1=%2").arg(name, value));
        else if (value == QStringLiteral("true"))
            arguments.append(QStringLiteral("--") + name);
        else if (value != QStringLiteral("false"))
            return QStringLiteral("%1 takes true or false, not \"%2\"").arg(name, value);
    }
    return {};
}

// The command line has precedence over the profile. merged is written only once the profile has
// passed its checks, so after a message it is as it was. The outcome still has to go through
// resolveCliOptions, since options valid on each side may not go together.
QString withProfile(const CliGivenOptions& profile, const CliGivenOptions& commandLine,
                    CliGivenOptions& merged)
{
    if (!profile.arguments.isEmpty())
        return QStringLiteral("a profile holds options only, not \"%1\"").arg(profile.arguments.constFirst());
    // Tested on the profile alone, because in the merged set a --watch from the profile could not
    // be told from one on the command line, where it is allowed.
    const std::pair<bool, const char*> refused[] = {{profile.profile.has_value(), "profile"},
                                                    {profile.listProfiles, "list-profiles"},
                                                    {profile.help, "help"},
                                                    {profile.version, "version"},
                                                    {profile.watch, "watch"}};
    for (const auto& [held, name] : refused)
        if (held)
            return QStringLiteral("a profile cannot hold --%1").arg(QLatin1String(name));

    // Starting from the command line's options, the steps below only have to add what it left
    // open.
    merged = commandLine;
    // A value, or a choice among alternatives, that the command line gives wins; an option
    // without a value is on when either turns it on.
    const auto fill = [](auto& value, const auto& fromProfile) {
        // Asks whether a value is there, not whether it is true: --id3v2.4 on the command line is
        // stored as false and still wins over a profile's --id3v2.3.
        if (!value)
            value = fromProfile;
    };
    fill(merged.outputDir, profile.outputDir);
    fill(merged.jobs, profile.jobs);
    fill(merged.existing, profile.existing);
    // Mode and value travel as a pair, so --vbr 2 replaces a profile's --cbr 192 as a whole and
    // the two modes never meet.
    fill(merged.bitrate, profile.bitrate);
    fill(merged.engine, profile.engine);
    fill(merged.id3v23, profile.id3v23);
    fill(merged.coverSize, profile.coverSize);
    fill(merged.replaceWith, profile.replaceWith);
    fill(merged.replayGain, profile.replayGain);
    fill(merged.applyGain, profile.applyGain);
    // The lists are not joined: a single --include on the command line replaces all of the
    // profile's. Excludes are decided separately, so the profile's still apply next to the command
    // line's includes.
    fill(merged.include, profile.include);
    fill(merged.exclude, profile.exclude);
    fill(merged.maxSize, profile.maxSize);
    // With "or", a switch that the profile turns on cannot be turned off from the command line.
    // mirror is among these and must be merged before the test below reads it.
    for (const auto member :
         {&CliGivenOptions::recursive, &CliGivenOptions::onlyFlac, &CliGivenOptions::highQuality,
          &CliGivenOptions::noTags, &CliGivenOptions::noCover, &CliGivenOptions::id3v1,
          &CliGivenOptions::mirror, &CliGivenOptions::portableNames, &CliGivenOptions::noPlaylists})
        merged.*member = merged.*member || profile.*member;
    // Options that only go with --mirror count only in a mirror run.
    if (merged.mirror) {
        // Merged outside a mirror run, these would make resolveCliOptions refuse a command line
        // that never mentioned them, as when a profile holds --copy-art without --mirror.
        merged.copyArt = merged.copyArt || profile.copyArt;
        merged.dryRun = merged.dryRun || profile.dryRun;
    }
    return {};
}
