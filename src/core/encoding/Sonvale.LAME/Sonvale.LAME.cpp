#include "encoding/Sonvale.LAME/Sonvale.LAME.h"

#include <vector>

namespace {

#ifdef _WIN32
const QString EncoderName = QStringLiteral("lame.exe");
#else
const QString EncoderName = QStringLiteral("lame");
#endif

// Prepares Text for use between double quotes so that a parser following the Windows rules
// (2n backslashes + quote -> n backslashes, 2n+1 -> n and a literal quote) gives it back
// unchanged: quotes get a backslash, and backslashes before a quote or at the end are doubled.
// A Windows path, which holds no double quote and never ends with a backslash, stays as it is.
QString QuoteTagValue(const QString& text)
{
    QString result;
    result.reserve(text.size() + 8);
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            result.append(QString(backslashes * 2 + 1, u'\\'));
        } else {
            result.append(QString(backslashes, u'\\'));
        }
        backslashes = 0;
        result.append(c);
    }
    result.append(QString(backslashes * 2, u'\\'));
    return result;
}

// One argument after the program's name; a text (a tag value, a path) is quoted on the command
// line whatever it holds.
struct Word
{
    QString text;
    bool quoted = false;
};

void addTagOption(std::vector<Word>& words, QChar letter, const QString& text)
{
    if (text.isEmpty())
        return;
    words.push_back({QStringLiteral("--t") + letter});
    words.push_back({text, true});
}

void addUserFrameOption(std::vector<Word>& words, const QString& frameId, const QString& text)
{
    if (text.isEmpty())
        return;
    addTagOption(words, u'v', frameId + u'=' + text);
}

// Genres above 147 are beyond the encoder's genre list and are left out; any other text,
// names and negative numbers included, is written as stored.
bool isWritableGenre(const QString& genre)
{
    bool isNumber = false;
    const int number = genre.toInt(&isNumber, 10);
    return !isNumber || number <= 147;
}

QStringList encodingArguments(const EncoderSettings& settings)
{
    QStringList arguments;
    switch (settings.mode) {
    case bmCBR:
        arguments << QStringLiteral("-b");
        break;
    case bmVBR:
        arguments << QStringLiteral("-V");
        break;
    case bmABR:
        arguments << QStringLiteral("--abr");
        break;
    }
    arguments << QString::number(settings.value);
    if (settings.highQuality)
        arguments << QStringLiteral("-q") << QStringLiteral("0");
    return arguments;
}

// The arguments after the program's name, in the order the encoder reads them.
std::vector<Word> lameWords(const QString& destination, const EncoderSettings& settings,
                            const TAudioTags* tags)
{
    std::vector<Word> words;
    for (const QString& option : encodingArguments(settings))
        words.push_back({option});
    if (tags) {
        addTagOption(words, u't', tags->Title);
        addTagOption(words, u'a', tags->Artist);
        addTagOption(words, u'l', tags->Album);
        if (tags->Year != 0)
            addTagOption(words, u'y', QString::number(tags->Year));
        addTagOption(words, u'c', tags->Comment);
        if (tags->Track != 0) {
            QString track = QString::number(tags->Track);
            if (tags->TrackCount != 0)
                track += u'/' + QString::number(tags->TrackCount);
            words.push_back({QStringLiteral("--tn")});
            words.push_back({track});
        }
        if (!tags->Genre.isEmpty() && isWritableGenre(tags->Genre))
            addTagOption(words, u'g', tags->Genre);
        addUserFrameOption(words, QStringLiteral("TCOP"), tags->Copyright);
        addUserFrameOption(words, QStringLiteral("TCOM"), tags->Composer);
        addUserFrameOption(words, QStringLiteral("TPUB"), tags->Publisher);
        addUserFrameOption(words, QStringLiteral("TPE2"), tags->AlbumArtist);
        addUserFrameOption(words, QStringLiteral("TPOS"), tags->Disc);
        words.push_back({QStringLiteral("--ignore-tag-errors")});
        // The encoder reads its options in order: after --ignore-tag-errors, a picture it refuses
        // (not JPEG, PNG or GIF, or unreadable) is left out with a message instead of failing
        // the whole file.
        addTagOption(words, u'i', tags->AlbumArtFile);
    }
    words.push_back({QStringLiteral("-")});
    words.push_back({destination, true});
    return words;
}

} // namespace

QString LameProgramName()
{
    return EncoderName;
}

QString lameEncodingOptions(const EncoderSettings& settings)
{
    return encodingArguments(settings).join(u' ');
}

QStringList lameArguments(const QString& destination, const EncoderSettings& settings, const TAudioTags* tags)
{
    QStringList arguments{EncoderName};
    for (const Word& word : lameWords(destination, settings, tags))
        arguments << word.text;
    return arguments;
}

QString BuildLameCommandLine(const QString& destination, TBitrateMode mode, std::int32_t value,
                             bool highQuality, const TAudioTags* tags)
{
    return BuildLameCommandLine(destination, EncoderSettings{mode, value, highQuality}, tags);
}

QString BuildLameCommandLine(const QString& destination, const EncoderSettings& settings,
                             const TAudioTags* tags)
{
    QString line = EncoderName;
    for (const Word& word : lameWords(destination, settings, tags))
        line += word.quoted ? QStringLiteral(" \"") + QuoteTagValue(word.text) + u'"' : u' ' + word.text;
    return line;
}
