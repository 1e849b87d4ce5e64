// The product page (the "More Features" button and the first-run prompt) and the About box.

#include "OpenURL.h"
#include "TMainForm.h"
#include "Vellmore.CustomMessageDialog.h"
#include "VersionInfo.h"

#include <QCoreApplication>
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
    const int variant = std::uniform_int_distribution<int>(0, 4)(FRandom);
    const int icon = std::uniform_int_distribution<int>(0, 1)(FRandom);

    const QString caption = variant == 0 ? u"Upgrade to Premium Edition"_s : u"Support Our Work"_s;
    QString message = variant == 0 ? MessageU : MessageS;
    if (variant == 0)
        message += u'\r' + PriceSentence;
    else if (variant == 3 || variant == 4)
        message += u' ' + PriceSentence;
    const QString yesCaption = variant == 2 || variant == 4 ? u"Yes, I would be happy to help"_s : u"Yes"_s;

    if (ShowCustomMessageDialog(this, caption, message, yesCaption, icon == 1))
        OpenProductPage(u"message2"_s, QString::asprintf("m%d-%d", variant, icon));
}

void TMainForm::btnWebSiteClick()
{
    OpenProductPage(u"button"_s, QString::asprintf("u%d", FUseCount));
    FWebSiteButtonClicked = true;
}

void TMainForm::OpenProductPage(const QString& medium, const QString& content)
{
    const QString source = QLocale().toLower(QCoreApplication::applicationName()).replace(u' ', u'+');
    // The parameters go in as they are: the campaign statistics expect them unencoded.
    OpenURL(u"http://"_s + QStringLiteral(QUENBY_WEB_HOST) + u"/castora.html"_s +
                u"?utm_source=%1&utm_medium=%2&utm_content=%3&utm_campaign=castora"_s.arg(source, medium,
                                                                                          content),
            this);
}

void TMainForm::btnAboutClick()
{
    QString text = windowTitle();
    // Read from the file on every click, so the box always agrees with the file's properties.
    const QString fileName = QCoreApplication::applicationFilePath();
    if (const std::uint32_t size = VersionInfo::getSize(fileName); size != 0) {
        std::vector<char> buffer(size);
        const void* value = nullptr;
        std::uint32_t length = 0;
        if (VersionInfo::read(fileName, size, buffer.data()) &&
            VersionInfo::query(buffer.data(), u"\\VarFileInfo\\Translation\\"_s, &value, &length) &&
            length >= 4) {
            std::uint16_t translation[2];
            std::memcpy(translation, value, sizeof translation);
            const QString prefix = u"\\StringFileInfo\\"_s +
                                   QString::asprintf("%.4X%.4X", translation[0], translation[1]) + u'\\';
            // A text value is zero-terminated within the Length characters it spans.
            const auto textOf = [](const void* chars, std::uint32_t count) {
                const QString raw = QString::fromUtf16(static_cast<const char16_t*>(chars), qsizetype(count));
                return raw.left(raw.indexOf(QChar(0)));
            };
            if (VersionInfo::query(buffer.data(), prefix + u"ProductVersion"_s, &value, &length))
                text += u' ' + textOf(value, length);
            if (VersionInfo::query(buffer.data(), prefix + u"LegalCopyright"_s, &value, &length))
                text += u'\r' + textOf(value, length);
        }
    }
    // The text keeps the Windows convention of a lone carriage return between lines; Qt's message
    // box breaks lines only at a line feed.
    QMessageBox::information(this, u"Information"_s, text.replace(u'\r', u'\n'));
}
