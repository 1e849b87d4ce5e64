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
QString QuoteTagValue(const QString& Text)
{
    QString result;
    result.reserve(Text.size() + 8);
    qsizetype backslashes = 0;
    for (const QChar c : Text) {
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

void AddTagOption(QString& CommandLine, QChar Letter, const QString& Text)
{
    if (Text.isEmpty())
        return;
    CommandLine += QStringLiteral(" --t") + Letter + QStringLiteral(" \"") + QuoteTagValue(Text) + u'"';
}

void AddUserFrameOption(QString& CommandLine, const QString& FrameID, const QString& Text)
{
    if (Text.isEmpty())
        return;
    AddTagOption(CommandLine, u'v', FrameID + u'=' + Text);
}

QString QuotedDestination(const QString& Destination)
{
#ifdef _WIN32
    // A Windows path holds no double quote and never ends with a backslash.
    return u'"' + Destination + u'"';
#else
    // A Linux path may contain double quotes or end with a backslash.
    return u'"' + QuoteTagValue(Destination) + u'"';
#endif
}

// Genres above 147 are beyond the encoder's genre list and are left out; any other text,
// names and negative numbers included, is written as stored.
bool IsWritableGenre(const QString& Genre)
{
    bool isNumber = false;
    const int number = Genre.toInt(&isNumber, 10);
    return !isNumber || number <= 147;
}

} // namespace

QString LameProgramName()
{
    return EncoderName;
}

QString BuildLameCommandLine(const QString& Destination, TBitrateMode Mode, std::int32_t Value,
                             bool HighQuality, const TAudioTags* Tags)
{
    QString options;
    switch (Mode) {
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
    options += u' ' + QString::number(Value);
    if (HighQuality)
        options += QStringLiteral(" -q 0");

    if (Tags) {
        AddTagOption(options, u't', Tags->Title);
        AddTagOption(options, u'a', Tags->Artist);
        AddTagOption(options, u'l', Tags->Album);
        if (Tags->Year != 0)
            AddTagOption(options, u'y', QString::number(Tags->Year));
        AddTagOption(options, u'c', Tags->Comment);
        if (Tags->Track != 0) {
            options += QStringLiteral(" --tn ") + QString::number(Tags->Track);
            if (Tags->TrackCount != 0)
                options += u'/' + QString::number(Tags->TrackCount);
        }
        if (!Tags->Genre.isEmpty() && IsWritableGenre(Tags->Genre))
            AddTagOption(options, u'g', Tags->Genre);
        AddUserFrameOption(options, QStringLiteral("TCOP"), Tags->Copyright);
        AddUserFrameOption(options, QStringLiteral("TCOM"), Tags->Composer);
        AddUserFrameOption(options, QStringLiteral("TPUB"), Tags->Publisher);
        AddUserFrameOption(options, QStringLiteral("TPE2"), Tags->AlbumArtist);
        AddUserFrameOption(options, QStringLiteral("TPOS"), Tags->Disc);
        options += QStringLiteral(" --ignore-tag-errors");
        // The encoder reads its options in order: after --ignore-tag-errors, a picture it refuses
        // (not JPEG, PNG or GIF, or unreadable) is left out with a message instead of failing
        // the whole file.
        AddTagOption(options, u'i', Tags->AlbumArtFile);
    }

    return EncoderName + u' ' + options + QStringLiteral(" - ") + QuotedDestination(Destination);
}
