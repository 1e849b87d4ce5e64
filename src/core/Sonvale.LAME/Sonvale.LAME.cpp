#include "Sonvale.LAME.h"

namespace {

#ifdef _WIN32
const QString EncoderName = QStringLiteral("lame.exe");
#else
const QString EncoderName = QStringLiteral("lame");
#endif

// Prepares Text for use between double quotes so that a parser following the Windows rules
// (2n backslashes + quote -> n backslashes, 2n+1 -> n and a literal quote) gives it back
// unchanged: quotes get a backslash, and backslashes before a quote or at the end are doubled.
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

void AddTagOption(QString& commandLine, QChar letter, const QString& text)
{
    if (text.isEmpty())
        return;
    commandLine += QStringLiteral(" --t") + letter + QStringLiteral(" \"") + QuoteTagValue(text) + u'"';
}

void AddUserFrameOption(QString& commandLine, const QString& frameId, const QString& text)
{
    if (text.isEmpty())
        return;
    AddTagOption(commandLine, u'v', frameId + u'=' + text);
}

QString quotedDestination(const QString& destination)
{
#ifdef _WIN32
    // A Windows path holds no double quote and never ends with a backslash.
    return u'"' + destination + u'"';
#else
    // A Linux path may contain double quotes or end with a backslash.
    return u'"' + QuoteTagValue(destination) + u'"';
#endif
}

// Genres above 147 are beyond the encoder's genre list and are left out; any other text,
// names and negative numbers included, is written as stored.
bool isWritableGenre(const QString& genre)
{
    bool isNumber = false;
    const int number = genre.toInt(&isNumber, 10);
    return !isNumber || number <= 147;
}

} // namespace

QString LameProgramName()
{
    return EncoderName;
}

QString lameEncodingOptions(const EncoderSettings& settings)
{
    QString options;
    switch (settings.mode) {
    case bmCBR:
        options = QStringLiteral("-b");
        break;
    case bmVBR:
        options = QStringLiteral("-V");
        break;
    case bmABR:
        options = QStringLiteral("--abr");
        break;
    }
    options += u' ' + QString::number(settings.value);
    if (settings.highQuality)
        options += QStringLiteral(" -q 0");
    return options;
}

QString BuildLameCommandLine(const QString& destination, TBitrateMode mode, std::int32_t value,
                             bool highQuality, const TAudioTags* tags)
{
    return BuildLameCommandLine(destination, EncoderSettings{mode, value, highQuality}, tags);
}

QString BuildLameCommandLine(const QString& destination, const EncoderSettings& settings,
                             const TAudioTags* tags)
{
    QString options = lameEncodingOptions(settings);

    if (tags) {
        AddTagOption(options, u't', tags->Title);
        AddTagOption(options, u'a', tags->Artist);
        AddTagOption(options, u'l', tags->Album);
        if (tags->Year != 0)
            AddTagOption(options, u'y', QString::number(tags->Year));
        AddTagOption(options, u'c', tags->Comment);
        if (tags->Track != 0) {
            options += QStringLiteral(" --tn ") + QString::number(tags->Track);
            if (tags->TrackCount != 0)
                options += u'/' + QString::number(tags->TrackCount);
        }
        if (!tags->Genre.isEmpty() && isWritableGenre(tags->Genre))
            AddTagOption(options, u'g', tags->Genre);
        AddUserFrameOption(options, QStringLiteral("TCOP"), tags->Copyright);
        AddUserFrameOption(options, QStringLiteral("TCOM"), tags->Composer);
        AddUserFrameOption(options, QStringLiteral("TPUB"), tags->Publisher);
        AddUserFrameOption(options, QStringLiteral("TPE2"), tags->AlbumArtist);
        AddUserFrameOption(options, QStringLiteral("TPOS"), tags->Disc);
        options += QStringLiteral(" --ignore-tag-errors");
        // The encoder reads its options in order: after --ignore-tag-errors, a picture it refuses
        // (not JPEG, PNG or GIF, or unreadable) is left out with a message instead of failing
        // the whole file.
        AddTagOption(options, u'i', tags->AlbumArtFile);
    }

    return EncoderName + u' ' + options + QStringLiteral(" - ") + quotedDestination(destination);
}
