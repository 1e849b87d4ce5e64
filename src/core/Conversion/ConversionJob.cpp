#include "ConversionJob.h"

#include "FileNaming.h"
#include "FilePath.h"
#include "LameStreamCheck.h"
#include "NativePath.h"
#include "Sonvale.LAME.h"
#include "SourceTags.h"
#include "TemporaryOutput.h"
#include "bass.h"
#include "bassenc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// Clears the cancel request's interrupt on every way out, before the encoder it stops is freed.
class InterruptGuard
{
public:
    InterruptGuard(const CancelRequest& cancel, std::function<void()> interrupt) : FCancel(cancel)
    {
        FCancel.setInterrupt(std::move(interrupt));
    }
    ~InterruptGuard() { FCancel.clearInterrupt(); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    const CancelRequest& FCancel;
};

// Temporary files left by a killed run are looked for once per folder and process: a folder of
// thousands of files is not read again for every MP3 written into it.
void removeAbandonedTemporaryOutputsOnce(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    removeAbandonedTemporaryOutputs(folder);
}

bool isFolderItself(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The highest number tried for "Name (n).mp3" before giving up.
constexpr int LastNumber = 99999;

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
            .arg(LameProgramName(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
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
    case Kind::OutputIncomplete:
        return QCoreApplication::translate("ConversionError",
                                           "The MP3 file was not written completely; the disk may be full.");
    case Kind::CannotWriteOutput:
        if (systemMessage.isEmpty())
            return QCoreApplication::translate("ConversionError", "The MP3 file cannot be written.");
        return QCoreApplication::translate("ConversionError", "The MP3 file cannot be written: %1")
            .arg(systemMessage);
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

// The source's tags for the encoder, with its cover written to CoverFile; a cover the encoder
// would refuse is left out, and Warnings says so.
TAudioTags tagsFor(HSTREAM Stream, QTemporaryFile& CoverFile, QStringList& Warnings)
{
    SourceTags source = readSourceTags(Stream);
    if (source.CoverData.isEmpty())
        return source.Tags;
    const QString suffix = albumArtFileSuffix(source.CoverData);
    if (suffix.isEmpty()) {
        Warnings.append(QCoreApplication::translate(
            "ConversionError",
            "The cover picture was left out: the encoder takes only JPEG, PNG and GIF pictures."));
        return source.Tags;
    }
    CoverFile.setFileTemplate(QDir::tempPath() + QStringLiteral("/quenby-cover-XXXXXX") + suffix);
    if (!CoverFile.open() || CoverFile.write(source.CoverData) != source.CoverData.size() ||
        !CoverFile.flush()) {
        Warnings.append(QCoreApplication::translate(
                            "ConversionError", "The cover picture was left out: it cannot be written to %1.")
                            .arg(QDir::toNativeSeparators(QDir::tempPath())));
        return source.Tags;
    }
    source.Tags.AlbumArtFile = QDir::toNativeSeparators(CoverFile.fileName());
    return source.Tags;
}

} // namespace

ConversionResult convertFile(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel)
{
    ConversionResult result;
    ConversionError& failure = result.error;
    auto cannotWrite = [&](const QString& reason) {
        failure.kind = ConversionError::Kind::CannotWriteOutput;
        failure.systemMessage = reason;
        return result;
    };

    const QString& wanted = request.destination;
    if (request.existing == ExistingOutput::Skip && FileNameTaken(wanted)) {
        result.skipped = true;
        return result;
    }
    // Known before any work: a folder is never replaced.
    if (request.existing == ExistingOutput::Overwrite && isFolderItself(wanted))
        return cannotWrite(QCoreApplication::translate("ConversionError", "a folder has that name"));

    // Declared before the stream's guard so that it goes after the encoder has exited: the
    // temporary file is removed on every way out that did not publish it.
    std::unique_ptr<TemporaryOutput> output;
    // Filled in when the encoder has exited, which freeing the stream waits for.
    EncoderOutcome outcome;
    // The cover for the encoder; like the temporary output, it goes after the encoder has exited.
    QTemporaryFile coverFile;
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, utf16(request.source), 0, 0,
                                                 BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE);
    if (stream == 0) {
        failure.kind = sourceFailure(request.source);
        return result;
    }
    StreamGuard streamGuard(stream);

    // Names go to the system as its bytes (NativePath.h), never through Qt's lossy conversion.
    const auto absolute = [](const QString& path) { return toFilesystemPath(absoluteFilePath(path)); };
    const std::filesystem::path folder = absolute(wanted).parent_path();
    removeAbandonedTemporaryOutputsOnce(folder);
    std::string reason;
    output = createTemporaryOutput(folder, reason);
    if (!output)
        return cannotWrite(QString::fromStdString(reason));

    // An absolute path can never be taken for an option of the encoder.
    const QString target = QDir::toNativeSeparators(fromFilesystemPath(output->path()));
    TAudioTags tags;
    if (request.withTags)
        tags = tagsFor(stream, coverFile, result.warnings);
    const QString commandLine = BuildLameCommandLine(target, request.mode, request.value, request.highQuality,
                                                     request.withTags ? &tags : nullptr);
    const HENCODE encoder = BASS_Encode_Start(
        stream, utf16(commandLine), BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_AIFF, nullptr, nullptr);
    if (encoder == 0) {
        failure.kind = ConversionError::Kind::EncoderMissing;
        return result;
    }
    BASS_Encode_SetExitNotify(encoder, &recordEncoderExit, &outcome);

    bool encoderStopped = false;
    {
        // Once the last block is in the encoder, a cancel request lets the file finish.
        std::atomic<bool> fedEverything = false;
        const InterruptGuard interrupt(cancel, [encoder, &fedEverything] {
            if (!fedEverything.load())
                BASS_Encode_Stop(encoder);
        });
        std::vector<char> buffer(BlockSize);
        while (!cancel.requested() && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
            BASS_ChannelGetData(stream, buffer.data(), BlockSize);
            if (BASS_Encode_IsActive(stream) == BASS_ACTIVE_STOPPED) {
                encoderStopped = true;
                break;
            }
            if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED)
                fedEverything = true;
            if (progress) {
                const auto position = static_cast<qint64>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
                const auto size = static_cast<qint64>(BASS_ChannelGetLength(stream, BASS_POS_BYTE));
                progress(position, size);
            }
        }
    }
    const bool pulledToEnd = !encoderStopped && BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    const bool damaged = BASS_ChannelGetDecodeError(stream) != BASS_OK;

    // Freeing the stream closes the encoder's input and waits for it to exit.
    streamGuard.release();

    if (damaged) {
        failure.kind = ConversionError::Kind::SourceDamaged;
    } else if (!pulledToEnd && cancel.requested()) {
        failure.kind = ConversionError::Kind::Cancelled;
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

    // An exit status of 0 is no proof: the file on disk must be whole, and stay so.
    if (!output->flush(reason))
        return cannotWrite(QString::fromStdString(reason));
    // Opened by the system's bytes of its name: Qt would spell a name that is not UTF-8 otherwise.
    QFile written;
    const int writtenFd = ::open(output->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (writtenFd < 0 || !written.open(writtenFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ||
        !IsWholeLameStream(written)) {
        if (writtenFd >= 0 && !written.isOpen())
            ::close(writtenFd);
        failure.kind = ConversionError::Kind::OutputIncomplete;
        return result;
    }
    written.close();

    if (request.existing == ExistingOutput::Overwrite) {
        if (output->publish(absolute(wanted), true, reason) != PublishOutcome::Published)
            return cannotWrite(QString::fromStdString(reason));
        result.destination = wanted;
        return result;
    }
    // The name is taken at this very moment or not at all: whoever came first keeps it, and this
    // file takes the next number (with Skip, nothing).
    for (int number = 1; number <= LastNumber; ++number) {
        const QString name = number == 1 ? wanted : MakeNumberedFileName(wanted, number);
        switch (output->publish(absolute(name), false, reason)) {
        case PublishOutcome::Published:
            result.destination = name;
            return result;
        case PublishOutcome::NameTaken:
            if (request.existing == ExistingOutput::Skip) {
                result.skipped = true;
                return result;
            }
            break;
        case PublishOutcome::Failed:
            return cannotWrite(QString::fromStdString(reason));
        }
    }
    return cannotWrite(QCoreApplication::translate("ConversionError", "every numbered name is taken"));
}
