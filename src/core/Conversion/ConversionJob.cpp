#include "ConversionJob.h"

#include "FileNaming.h"
#include "Sonvale.LAME.h"
#include "bass.h"
#include "bassenc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

constexpr DWORD BlockSize = 20000;

// Frees the stream once, on every way out, and with it the encoder, which is waited for.
class StreamGuard
{
public:
    explicit StreamGuard(HSTREAM stream) : FStream(stream) {}
    ~StreamGuard() { release(); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

    void release()
    {
        if (FStream != 0)
            BASS_StreamFree(FStream);
        FStream = 0;
    }

private:
    HSTREAM FStream;
};

// Removes the destination when the conversion does not finish, unless the file was there before.
class PartialOutputGuard
{
public:
    explicit PartialOutputGuard(QString destination)
        : FDestination(std::move(destination)), FExistedBefore(QFileInfo(FDestination).exists())
    {
    }
    ~PartialOutputGuard()
    {
        if (!FKeep && !FExistedBefore)
            QFile::remove(FDestination);
    }
    PartialOutputGuard(const PartialOutputGuard&) = delete;
    PartialOutputGuard& operator=(const PartialOutputGuard&) = delete;

    void keep() { FKeep = true; }

private:
    QString FDestination;
    bool FExistedBefore;
    bool FKeep = false;
};

struct EncoderOutcome
{
    bool known = false;
    BASS_ENCODE_EXIT exit{};
};

void recordEncoderExit(HENCODE, const BASS_ENCODE_EXIT* exit, void* user)
{
    auto* outcome = static_cast<EncoderOutcome*>(user);
    outcome->known = true;
    outcome->exit = *exit;
}

const void* utf16(const QString& text)
{
    return text.utf16();
}

} // namespace

QString ConversionError::describe() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::SourceMissing:
        return QCoreApplication::translate("ConversionError", "The file was not found.");
    case Kind::SourceNotPermitted:
        return QCoreApplication::translate("ConversionError", "You have no permission to read the file.");
    case Kind::SourceUnreadable:
        return QCoreApplication::translate("ConversionError", "The file is not FLAC audio.");
    case Kind::SourceDamaged:
        return QCoreApplication::translate("ConversionError", "The file is damaged.");
    case Kind::EncoderMissing:
        return QCoreApplication::translate("ConversionError",
                                           "The LAME encoder cannot be started: \"%1\" was not found in %2 "
                                           "or on the search path (PATH).")
            .arg(LameProgramName(),
                 QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    case Kind::EncoderFailed:
        if (encoderMessage.isEmpty())
            return QCoreApplication::translate("ConversionError", "The encoder stopped with an error.");
        return QCoreApplication::translate("ConversionError", "The encoder failed: %1").arg(encoderMessage);
    case Kind::Cancelled:
        return QCoreApplication::translate("ConversionError", "The conversion was cancelled.");
    case Kind::InvalidName:
        return QCoreApplication::translate("ConversionError",
                                           "The file name is not valid UTF-8, so the file cannot be opened "
                                           "by this name; rename it.");
    case Kind::CannotCreateFolder:
        return QCoreApplication::translate("ConversionError", "Cannot create the folder %1.").arg(detail);
    }
    return {};
}

namespace {

// Why Source could not be opened as a stream: missing, forbidden, or not FLAC.
ConversionError::Kind sourceFailure(const QString& Source)
{
    const QFileInfo info(Source);
    if (!info.exists())
        return ConversionError::Kind::SourceMissing;
    QFile file(Source);
    if (!file.open(QIODevice::ReadOnly) && file.error() == QFileDevice::PermissionsError)
        return ConversionError::Kind::SourceNotPermitted;
    return ConversionError::Kind::SourceUnreadable;
}

} // namespace

ConversionResult convertFile(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel)
{
    ConversionResult result;
    ConversionError& failure = result.error;

    QString destination = request.destination;
    if (QFileInfo::exists(destination)) {
        if (request.existing == ExistingOutput::Skip) {
            result.skipped = true;
            return result;
        }
        if (request.existing == ExistingOutput::Number)
            destination = MakeUniqueFileName(destination);
    }
    // An absolute path can never be taken for an option of the encoder.
    const QString target = QDir::toNativeSeparators(QFileInfo(destination).absoluteFilePath());
    // Declared before the stream so that it acts after the encoder has exited.
    PartialOutputGuard outputGuard(target);
    // Filled in when the encoder has exited, which freeing the stream waits for.
    EncoderOutcome outcome;

    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, utf16(request.source), 0, 0,
                                                 BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE);
    if (stream == 0) {
        failure.kind = sourceFailure(request.source);
        return result;
    }
    StreamGuard streamGuard(stream);

    const QString commandLine =
        BuildLameCommandLine(target, request.mode, request.value, request.highQuality, nullptr);
    const HENCODE encoder = BASS_Encode_Start(
        stream, utf16(commandLine), BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_AIFF, nullptr, nullptr);
    if (encoder == 0) {
        failure.kind = ConversionError::Kind::EncoderMissing;
        return result;
    }
    BASS_Encode_SetExitNotify(encoder, &recordEncoderExit, &outcome);

    bool encoderStopped = false;
    std::array<char, BlockSize> buffer;
    while (!cancel.requested() && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        BASS_ChannelGetData(stream, buffer.data(), BlockSize);
        if (BASS_Encode_IsActive(stream) == BASS_ACTIVE_STOPPED) {
            encoderStopped = true;
            break;
        }
        if (progress) {
            const auto position = static_cast<qint64>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
            const auto size = static_cast<qint64>(BASS_ChannelGetLength(stream, BASS_POS_BYTE));
            progress(position, size);
        }
    }
    const bool pulledToEnd = !encoderStopped && BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    const bool damaged = BASS_ChannelGetDecodeError(stream) != BASS_OK;

    // Freeing the stream closes the encoder's input and waits for it to exit.
    streamGuard.release();

    if (damaged) {
        failure.kind = ConversionError::Kind::SourceDamaged;
    } else if (encoderStopped || !outcome.known || !outcome.exit.cleanExit) {
        failure.kind = pulledToEnd || encoderStopped ? ConversionError::Kind::EncoderFailed
                                                     : ConversionError::Kind::Cancelled;
        if (outcome.known)
            failure.encoderMessage = QString::fromUtf8(outcome.exit.lastErrorLine);
    } else if (!pulledToEnd) {
        failure.kind = ConversionError::Kind::Cancelled;
    }
    if (failure.kind != ConversionError::Kind::None)
        return result;
    outputGuard.keep();
    result.destination = destination;
    return result;
}
