// The product page (the "More Features" button and the first-run prompt) and the About box.

#include "OpenURL.h"
#include "TMainForm.h"
#include "Vellmore.CustomMessageDialog.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString FeatureLines =
    u"\r"
    "* Extremely high quality of conversion (better than other converters at the same "
    "bitrate)\r"
    "* Adjustable bitrate (up to 320 Kbps)\r"
    "* Tags are preserved\r"
    "* Support for multiple audio and video formats: FLAC, WAV, M4A, WMA, AAC, MIDI, OGG, "
    "MP4, FLV, etc.\r"
    "* And more...\r"
    "\r"_s;

const QString MessageU =
    u"If you like this software but need more options, you can upgrade to the premium edition "
    "that includes the following additional features:\r"_s +
    FeatureLines + u"Would you like to upgrade to the premium edition?"_s;

const QString MessageS =
    u"This software is absolutely free, but you can support us by upgrading to the premium "
    "edition that includes the following additional features:\r"_s +
    FeatureLines + u"Would you like to support our work by upgrading to the premium edition?"_s;

const QString PriceSentence = u"It's just $9.95."_s;

} // namespace

void TMainForm::FormClose()
{
    // Never on a shutdown from outside: a logout must not wait for an answer.
    if (FUseCount != 1 || FWebSiteButtonClicked || FClosingForShutdown)
        return;

    // Variant first, then icon: the order decides which pair a given seed yields.
    const int Variant = std::uniform_int_distribution<int>(0, 4)(FRandom);
    const int Icon = std::uniform_int_distribution<int>(0, 1)(FRandom);

    const QString Caption = Variant == 0 ? u"Upgrade to Premium Edition"_s : u"Support Our Work"_s;
    QString Message = Variant == 0 ? MessageU : MessageS;
    if (Variant == 0)
        Message += u'\r' + PriceSentence;
    else if (Variant == 3 || Variant == 4)
        Message += u' ' + PriceSentence;
    const QString YesCaption = Variant == 2 || Variant == 4 ? u"Yes, I would be happy to help"_s : u"Yes"_s;

    if (ShowCustomMessageDialog(this, Caption, Message, YesCaption, Icon == 1))
        OpenProductPage(u"message2"_s, QString::asprintf("m%d-%d", Variant, Icon));
}

void TMainForm::btnWebSiteClick()
{
    OpenProductPage(u"button"_s, QString::asprintf("u%d", FUseCount));
    FWebSiteButtonClicked = true;
}

void TMainForm::OpenProductPage(const QString& Medium, const QString& Content)
{
    const QString Source = QLocale().toLower(QGuiApplication::applicationDisplayName()).replace(u' ', u'+');
    // The parameters go in as they are: the campaign statistics expect them unencoded.
    OpenURL(u"http://"_s + QStringLiteral(QUENBY_WEB_HOST) + u"/castora.html"_s +
                u"?utm_source=%1&utm_medium=%2&utm_content=%3&utm_campaign=castora"_s.arg(Source, Medium,
                                                                                          Content),
            this);
}

void TMainForm::btnAboutClick()
{
    QString Text = windowTitle();
    // Read from the file on every click, so the box always agrees with the file's properties.
    const QString FileName = QCoreApplication::applicationFilePath();
    if (const std::uint32_t Size = VersionInfo::GetSize(FileName); Size != 0) {
        std::vector<char> Buffer(Size);
        const void* Value = nullptr;
        std::uint32_t Length = 0;
        if (VersionInfo::Read(FileName, Size, Buffer.data()) &&
            VersionInfo::Query(Buffer.data(), u"\\VarFileInfo\\Translation\\"_s, &Value, &Length) &&
            Length >= 4) {
            std::uint16_t Translation[2];
            std::memcpy(Translation, Value, sizeof Translation);
            const QString Prefix = u"\\StringFileInfo\\"_s +
                                   QString::asprintf("%.4X%.4X", Translation[0], Translation[1]) + u'\\';
            // A text value is zero-terminated within the Length characters it spans.
            const auto TextOf = [](const void* Chars, std::uint32_t Count) {
                const QString Raw = QString::fromUtf16(static_cast<const char16_t*>(Chars), qsizetype(Count));
                return Raw.left(Raw.indexOf(QChar(0)));
            };
            if (VersionInfo::Query(Buffer.data(), Prefix + u"ProductVersion"_s, &Value, &Length))
                Text += u' ' + TextOf(Value, Length);
            if (VersionInfo::Query(Buffer.data(), Prefix + u"LegalCopyright"_s, &Value, &Length))
                Text += u'\r' + TextOf(Value, Length);
        }
    }
    // The text keeps the Windows convention of a lone carriage return between lines; Qt's message
    // box breaks lines only at a line feed.
    QMessageBox::information(this, u"Information"_s, Text.replace(u'\r', u'\n'));
}
