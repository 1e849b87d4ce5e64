#include "conversion/Conversion/ConversionJob.h"

#include "audio/AudioLibrary/bass.h"
#include "audio/Loudness/StoredLoudness.h"
#include "conversion/Conversion/DiskSpace.h"
#include "conversion/Conversion/FileCopy.h"
#include "conversion/Conversion/FileNaming.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/StreamSampleFormat.h"
#include "encoding/EncoderAddOn/ProgramEncoderStart.h"
#include "encoding/EncoderAddOn/bassenc.h"
#include "encoding/EncoderMp3/Mp3EncoderStart.h"
#include "encoding/Sonvale.LAME/Sonvale.LAME.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

constexpr DWORD BlockSize = 20000;

// The highest number tried for "Name (n).mp3" before giving up.
constexpr int LastNumber = 99999;

// The most bytes (UTF-16 code units on Windows) that the disks MP3 files go to take in one name.
constexpr std::size_t LongestName = 255;

const void* utf16(const QString& text)
{
    return text.utf16();
}

// The wanted name, absolute, in the system's bytes.
std::filesystem::path systemPath(const QString& path)
{
    return std::filesystem::absolute(toFilesystemPath(path)).lexically_normal();
}

// The folder that the file at path goes into, made absolute.
Path folderOf(const QString& path)
{
    return Path::fromNative(systemPath(path).parent_path());
}

bool wantedByOther(const ConversionRequest& request, const QString& name)
{
    return request.wantedByOthers && request.wantedByOthers->contains(outputNameKey(name));
}

// Empty when what stands at path is an MP3 that Skip keeps: a file with content, or a link to
// one. Otherwise what stands there instead, as the reason why the file cannot be written.
QString notFileToKeep(const QString& path)
{
    std::error_code error;
    const std::filesystem::path name = systemPath(path);
    const auto status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::regular && std::filesystem::file_size(name, error) > 0 &&
        !error)
        return {};
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(name, error)))
        return QCoreApplication::translate("ConversionError", "a link that leads to no file has that name");
    if (status.type() == std::filesystem::file_type::directory)
        return QCoreApplication::translate("ConversionError", "a folder has that name");
    if (status.type() == std::filesystem::file_type::regular)
        return QCoreApplication::translate("ConversionError", "an empty file has that name");
    return QCoreApplication::translate("ConversionError", "something other than a file has that name");
}

bool isFolderItself(const QString& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(systemPath(path), error).type() ==
           std::filesystem::file_type::directory;
}

// Why source could not be opened as a stream: missing, forbidden, or not FLAC. Asked of the
// system by the name's own bytes.
ConversionError::Kind sourceFailure(const QString& source)
{
    const std::filesystem::path path = systemPath(source);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return error && error != std::errc::no_such_file_or_directory
                   ? ConversionError::Kind::SourceNotPermitted
                   : ConversionError::Kind::SourceMissing;
    errno = 0;
    const std::ifstream file(path, std::ios::binary);
    if (!file.is_open() && (errno == EACCES || errno == EPERM))
        return ConversionError::Kind::SourceNotPermitted;
    return ConversionError::Kind::SourceUnreadable;
}

// "WAV" or "AIFF" for a source named as one, whose reason then names that form; empty for the rest.
QString claimedForm(const QString& source)
{
    const QString suffix = QFileInfo(source).suffix().toLower();
    if (suffix == QStringLiteral("wav"))
        return QStringLiteral("WAV");
    if (suffix == QStringLiteral("aif") || suffix == QStringLiteral("aiff") ||
        suffix == QStringLiteral("aifc"))
        return QStringLiteral("AIFF");
    return {};
}

// Frees the stream once, on every way out, and with it the encoder, which is waited for.
class StreamGuard
{
public:
    StreamGuard() = default;
    ~StreamGuard() { release(); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    void reset(HSTREAM stream) { FStream = stream; }
    HSTREAM get() const { return FStream; }
    void release()
    {
        if (FStream != 0)
            BASS_StreamFree(FStream);
        FStream = 0;
    }

private:
    HSTREAM FStream = 0;
};

// The cancel request's way to stop the encoder, registered while the encoder runs and cleared on
// every way out. Until the last block is in the encoder a request ends it at once; after, it gives
// the encoder a moment to finish the file.
class EncoderInterrupt
{
public:
    explicit EncoderInterrupt(const CancelRequest& cancel) : FCancel(cancel) {}
    ~EncoderInterrupt() { stop(); }
    EncoderInterrupt(const EncoderInterrupt&) = delete;
    EncoderInterrupt& operator=(const EncoderInterrupt&) = delete;
    void watch(HENCODE encoder)
    {
        FWatching = true;
        FCancel.setInterrupt([this, encoder] {
            if (FFedEverything.load())
                BASS_Encode_StopSoon(encoder);
            else
                BASS_Encode_Stop(encoder);
        });
    }
    void fedEverything() { FFedEverything = true; }
    // Once the encoder is gone: the cancel request may serve the next conversion at once, and
    // this object, which may outlive it on another thread, never clears that one's interrupt.
    void stop()
    {
        if (FWatching)
            FCancel.clearInterrupt();
        FWatching = false;
    }

private:
    const CancelRequest& FCancel;
    std::atomic<bool> FFedEverything = false;
    bool FWatching = false;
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

// What the decoded blocks go through before the encoder: the meter, then the gain.
struct SampleHook
{
    std::shared_ptr<LoudnessMeter> meter;
    double factor = 1.0;
    SampleFormat format = SampleFormat::Int16;
};

void processBlock(HDSP, DWORD, void* buffer, DWORD length, void* user)
{
    const auto* hook = static_cast<const SampleHook*>(user);
    if (hook->meter)
        hook->meter->add(buffer, length, hook->format);
    if (hook->factor != 1.0)
        scaleSamples(buffer, length, hook->format, hook->factor);
}

} // namespace

struct ConversionJob::Engine
{
    explicit Engine(const CancelRequest& cancel) : interrupt(cancel) {}

    // Starts watching an encoder that has started: its exit is recorded, the cancel request
    // reaches it, and the temporary file is its to write.
    void watch(HENCODE encoder, TemporaryOutput& output)
    {
        BASS_Encode_SetExitNotify(encoder, &recordEncoderExit, &outcome);
        interrupt.watch(encoder);
        output.handOver();
    }

    SampleHook hook;
    // Released in the reverse order of their declaration: the interrupt is cleared before the
    // encoder it stops is freed; the encoder (freed with the stream) has exited before its exit
    // record goes.
    EncoderOutcome outcome;
    StreamGuard stream;
    EncoderInterrupt interrupt;
};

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
        if (detail.isEmpty())
            return QCoreApplication::translate("ConversionError", "The file is not FLAC audio.");
        return QCoreApplication::translate("ConversionError",
                                           "The file is not %1 audio of whole-number samples (8 to 32 "
                                           "bits, not compressed).")
            .arg(detail);
    case Kind::SourceDamaged:
        return QCoreApplication::translate("ConversionError", "The file is damaged.");
    case Kind::SourceNotCopied:
        return QCoreApplication::translate("ConversionError", "The file cannot be copied: %1")
            .arg(systemMessage);
    case Kind::EncoderMissing:
        return QCoreApplication::translate("ConversionError",
                                           "The LAME encoder cannot be started: \"%1\" was not found in %2 "
                                           "or on the search path (PATH).")
            .arg(LameProgramName(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    case Kind::EncoderCannotStart:
        return QCoreApplication::translate("ConversionError", "The LAME encoder cannot be started: %1")
            .arg(systemMessage);
    case Kind::EncoderStoppedReading:
        if (encoderMessage.isEmpty())
            return QCoreApplication::translate("ConversionError",
                                               "The encoder stopped reading the audio before its end.");
        return QCoreApplication::translate("ConversionError",
                                           "The encoder stopped reading the audio before its end: %1")
            .arg(encoderMessage);
    case Kind::EncoderIgnoredEnd:
        return QCoreApplication::translate("ConversionError",
                                           "The encoder did not finish after the end of the audio and was "
                                           "stopped.");
    case Kind::NameRefused:
        return QCoreApplication::translate("ConversionError",
                                           "The disk does not take %1 in a file name; rename the file.")
            .arg(refusedCharacterName(detail));
    case Kind::NameTooLong:
        return QCoreApplication::translate("ConversionError",
                                           "The MP3 file's name is too long for the disk: %1 bytes, where a "
                                           "name may have %2; rename the file.")
            .arg(detail)
            .arg(LongestName);
    case Kind::EncoderFailed:
        if (encoderMessage.isEmpty())
            return QCoreApplication::translate("ConversionError", "The encoder stopped with an error.");
        return QCoreApplication::translate("ConversionError", "The encoder failed: %1").arg(encoderMessage);
    case Kind::Cancelled:
        return QCoreApplication::translate("ConversionError", "The conversion was cancelled.");
    case Kind::CannotCreateFolder:
        return QCoreApplication::translate("ConversionError", "Cannot create the folder %1.").arg(detail);
    case Kind::OutputIncomplete:
        return QCoreApplication::translate("ConversionError",
                                           "The MP3 file was not written completely, although the disk has "
                                           "room and reported no failed write.");
    case Kind::DiskFull:
        return QCoreApplication::translate("ConversionError",
                                           "The MP3 file was not written completely: the disk is full.");
    case Kind::CannotWriteOutput:
        if (systemMessage.isEmpty())
            return QCoreApplication::translate("ConversionError", "The MP3 file cannot be written.");
        return QCoreApplication::translate("ConversionError", "The MP3 file cannot be written: %1")
            .arg(systemMessage);
    }
    return {};
}

ConversionResult convertFile(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel)
{
    return ConversionJob(request, progress, cancel).run();
}

ConversionJob::ConversionJob(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel)
    : FRequest(request), FProgress(progress), FCancel(cancel), FEngine(std::make_unique<Engine>(cancel))
{
}

ConversionJob::~ConversionJob() = default;

ConversionResult ConversionJob::run()
{
    if (FRequest.copyAsIs)
        return copy();
    return encode() && writeTags() ? finish() : FResult;
}

// The same temporary file, name checks and publishing as an MP3's, with the source's bytes in it.
ConversionResult ConversionJob::copy()
{
    if (!nameAllowsWork() || !nameFits() || copyStands() || !createOutput())
        return FResult;
    const FileCopy copied = copyFileInto(FRequest.source, FOutput->descriptor());
    switch (copied.outcome) {
    case FileCopy::Outcome::Copied:
        if (const Result<> flushed = FOutput->flush())
            publish();
        else
            cannotWrite(flushed.reason());
        break;
    case FileCopy::Outcome::SourceMissing:
        FResult.error.kind = ConversionError::Kind::SourceMissing;
        break;
    case FileCopy::Outcome::SourceRefused:
        FResult.error.kind = ConversionError::Kind::SourceNotCopied;
        FResult.error.systemMessage = copied.reason;
        break;
    case FileCopy::Outcome::WriteFailed:
        if (isDiskFull(FOutput->path().folder()))
            FResult.error.kind = ConversionError::Kind::DiskFull;
        else
            cannotWrite(copied.reason);
        break;
    }
    FOutput.reset();
    return FResult;
}

// With Number, a run again over the same output finds its copy at the name, or at the numbered
// form it was given, and makes no second one.
bool ConversionJob::copyStands()
{
    if (FRequest.existing != ExistingOutput::Number)
        return false;
    QString name = FRequest.destination;
    for (int number = 2; fileNameTaken(name); ++number) {
        if (sameContent(name, FRequest.source)) {
            FResult.upToDate = true;
            FResult.destination = name;
            return true;
        }
        name = MakeNumberedFileName(FRequest.destination, number);
        while (wantedByOther(FRequest, name))
            name = MakeNumberedFileName(FRequest.destination, ++number);
    }
    return false;
}

bool ConversionJob::encode()
{
    if (!nameAllowsWork() || !nameFits() || !openSource() || !hookSamples() || !createOutput() ||
        !startEncoder())
        return false;
    feedEncoder();
    const bool ended = judgeEnding();
    FEngine->interrupt.stop();
    // The encoder has exited: a file waiting for its tags holds no more than its own descriptor.
    FEngine->stream.release();
    return ended;
}

ConversionResult ConversionJob::finish()
{
    if (checkOutput())
        publish();
    // The temporary file, unless published, is removed now, on this thread, not when the object
    // goes.
    FOutput.reset();
    return FResult;
}

// Skip keeps an MP3 that stands at name; anything else there (an empty file, a folder, a link
// that leads nowhere) is no MP3 to keep, and is neither skipped over nor numbered around: the file
// fails, saying what stands there.
bool ConversionJob::skipOrRefuse(const QString& name)
{
    const QString instead = notFileToKeep(name);
    if (!instead.isEmpty())
        return cannotWrite(instead);
    FResult.skipped = true;
    return false;
}

bool ConversionJob::cannotWrite(const QString& reason)
{
    FResult.error.kind = ConversionError::Kind::CannotWriteOutput;
    FResult.error.systemMessage = reason;
    return false;
}

// Known before any work: a name taken under Skip, a folder that Overwrite would replace. What a
// killed run left in the folder (its empty reservation of this very name, say) is cleared first.
bool ConversionJob::nameAllowsWork()
{
    removeAbandonedTemporaryOutputsOnce(folderOf(FRequest.destination));
    if (FRequest.existing == ExistingOutput::Skip && fileNameTaken(FRequest.destination))
        return skipOrRefuse(FRequest.destination);
    if (FRequest.existing == ExistingOutput::Overwrite && isFolderItself(FRequest.destination))
        return cannotWrite(QCoreApplication::translate("ConversionError", "a folder has that name"));
    return true;
}

// A name the disk would refuse fails now, not after the encoding: one with a character the disk
// does not take, or one longer than a name may be, also in the numbered form it would get as
// things stand.
bool ConversionJob::nameFits()
{
    const std::filesystem::path wanted = systemPath(FRequest.destination);
    if (const char refused = refusedNameCharacter(Path::fromNative(wanted.parent_path()),
                                                  fromFilesystemPath(wanted.filename()))) {
        FResult.error.kind = ConversionError::Kind::NameRefused;
        FResult.error.detail = QString(QLatin1Char(refused));
        return false;
    }
    QString name = FRequest.destination;
    for (int number = 2; FRequest.existing == ExistingOutput::Number && fileNameTaken(name); ++number) {
        name = MakeNumberedFileName(FRequest.destination, number);
        while (wantedByOther(FRequest, name))
            name = MakeNumberedFileName(FRequest.destination, ++number);
    }
    const std::size_t length = systemPath(name).filename().native().size();
    if (length > LongestName) {
        FResult.error.kind = ConversionError::Kind::NameTooLong;
        FResult.error.detail = QString::number(length);
        return false;
    }
    return true;
}

bool ConversionJob::openSource()
{
    // A gain is applied to floats, so that it neither clips nor rounds to 16 bits; without one, a
    // 16-bit source keeps its integers, which are its full resolution already.
    const DWORD keep16 = FRequest.loudness.appliedGain == 0.0 ? BASS_SAMPLE_KEEP16 : 0;
    const DWORD resolution = FRequest.fullResolution ? BASS_SAMPLE_FLOAT | keep16 : 0;
    FEngine->stream.reset(
        BASS_StreamCreateFile(BASSFALSE, utf16(FRequest.source), 0, 0,
                              BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE | resolution));
    if (FEngine->stream.get() == 0) {
        FResult.error.kind = sourceFailure(FRequest.source);
        if (FResult.error.kind == ConversionError::Kind::SourceUnreadable)
            FResult.error.detail = claimedForm(FRequest.source);
        return false;
    }
    return true;
}

// Loudness is measured, and gain applied, in the one decode pass that feeds the encoder.
bool ConversionJob::hookSamples()
{
    const LoudnessRequest& loudness = FRequest.loudness;
    if (!loudness.wanted())
        return true;
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(FEngine->stream.get(), &info)) {
        FResult.error.kind = ConversionError::Kind::SourceUnreadable;
        return false;
    }
    if (loudness.measure) {
        FEngine->hook.meter = std::make_shared<LoudnessMeter>(info.chans, info.freq);
        FResult.loudness = FEngine->hook.meter;
    }
    FEngine->hook.factor = std::pow(10.0, loudness.appliedGain / 20.0);
    FEngine->hook.format = streamSampleFormat(info);
    BASS_ChannelSetDSP(FEngine->stream.get(), &processBlock, &FEngine->hook, 0);
    return true;
}

// The temporary file in the MP3's folder.
bool ConversionJob::createOutput()
{
    Result<std::unique_ptr<TemporaryOutput>> created = createTemporaryOutput(folderOf(FRequest.destination));
    if (!created)
        return cannotWrite(created.reason());
    FOutput = std::move(*created);
    return true;
}

bool ConversionJob::startEncoder()
{
    // The encoder writes through the temporary file's own descriptor, never through its name.
    if (FRequest.engine == EncoderEngine::Library) {
        const HENCODE encoder =
            startMp3Encoder(FEngine->stream.get(), FRequest.encoder, FOutput->descriptor());
        if (encoder == 0) {
            const int code = BASS_ErrorGetCode();
            FResult.error.kind = ConversionError::Kind::EncoderCannotStart;
            FResult.error.systemMessage =
                code == BASS_ERROR_MEM
                    ? QString::fromLocal8Bit(std::strerror(ENOMEM))
                    : QCoreApplication::translate("ConversionError", "error %1 of the audio library")
                          .arg(code);
            return false;
        }
        FEngine->watch(encoder, *FOutput);
        return true;
    }
    const QString target = FOutput->encoderPath().shown();
    // The tags are written into the file afterwards (writeTags), never passed as arguments.
    std::vector<std::string> arguments;
    for (const QString& argument : lameArguments(target, FRequest.encoder, nullptr))
        arguments.push_back(argument.toStdString());
    const HENCODE encoder = startProgramEncoder(FEngine->stream.get(), arguments, FOutput->descriptor());
    if (encoder == 0) {
        const int systemError = BASS_Encode_GetSystemError();
        if (BASS_ErrorGetCode() == BASS_ERROR_FILEOPEN) {
            FResult.error.kind = ConversionError::Kind::EncoderMissing;
        } else {
            FResult.error.kind = ConversionError::Kind::EncoderCannotStart;
            FResult.error.systemMessage = QString::fromLocal8Bit(std::system_category().message(systemError));
        }
        return false;
    }
    FEngine->watch(encoder, *FOutput);
    return true;
}

void ConversionJob::feedEncoder()
{
    const HSTREAM stream = FEngine->stream.get();
    std::vector<char> buffer(BlockSize);
    while (!FCancel.requested() && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        BASS_ChannelGetData(stream, buffer.data(), BlockSize);
        if (BASS_Encode_IsActive(stream) == BASS_ACTIVE_STOPPED) {
            FEncoderStopped = true;
            break;
        }
        if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED)
            FEngine->interrupt.fedEverything();
        if (FProgress) {
            const auto position = static_cast<qint64>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
            const auto size = static_cast<qint64>(BASS_ChannelGetLength(stream, BASS_POS_BYTE));
            FProgress(position, size);
        }
    }
    FPulledToEnd = !FEncoderStopped && BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    BASS_CHANNELINFO info{};
    if (BASS_ChannelGetInfo(stream, &info) && info.freq != 0 && info.chans != 0) {
        const double sampleBytes = (info.flags & BASS_SAMPLE_FLOAT) != 0 ? 4.0 : 2.0;
        FSourceSeconds = static_cast<double>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) /
                         (sampleBytes * info.chans * info.freq);
    }
    FDamaged = BASS_ChannelGetDecodeError(stream) != BASS_OK;
}

// Frees the stream, which closes the encoder's input and waits for it to exit (a cancel request
// meanwhile still reaches it), and tells why the file failed, if it did.
bool ConversionJob::judgeEnding()
{
    FEngine->stream.release();
    ConversionError& failure = FResult.error;
    const BASS_ENCODE_EXIT& exit = FEngine->outcome.exit;
    const bool clean = FEngine->outcome.known && exit.cleanExit;
    if (FDamaged)
        failure.kind = ConversionError::Kind::SourceDamaged;
    else if (!FPulledToEnd && !FEncoderStopped)
        failure.kind = ConversionError::Kind::Cancelled;
    else if (!clean && FCancel.requested())
        failure.kind = ConversionError::Kind::Cancelled;
    else if (FEngine->outcome.known && exit.stoppedReading)
        failure.kind = ConversionError::Kind::EncoderStoppedReading; // however short the audio
    else if (FEncoderStopped && (!FEngine->outcome.known || exit.exitCode != 0))
        failure.kind = ConversionError::Kind::EncoderFailed; // it crashed or gave up with an error
    else if (FEncoderStopped)
        failure.kind = ConversionError::Kind::EncoderStoppedReading;
    else if (FEngine->outcome.known && exit.ignoredEnd)
        failure.kind = ConversionError::Kind::EncoderIgnoredEnd;
    else if (!clean)
        failure.kind = ConversionError::Kind::EncoderFailed;
    if (FEngine->outcome.known)
        failure.encoderMessage = QString::fromUtf8(exit.lastErrorLine);
    return failure.kind == ConversionError::Kind::None;
}

// Once the encoder has exited, the file is ours again. The tags go straight into the encoder's
// file, through our own descriptor, before checkOutput weighs the file with them.
bool ConversionJob::writeTags(const ReplayGainFigures& album)
{
    if (const Result<> taken = FOutput->takeBack(); !taken)
        return cannotWrite(taken.reason());
    // The tags go straight into the encoder's file, through our own descriptor, before the check
    // weighs the file with them.
    Mp3TagOptions tagging = FRequest.tagging;
    if (FRequest.loudness.writeReplayGain) {
        ReplayGainFigures figures = FRequest.loudness.figures;
        if (FEngine->hook.meter) {
            const std::optional<Loudness> measured = FEngine->hook.meter->loudness();
            if (!measured && !figures.trackGain)
                FResult.warnings.append(QCoreApplication::translate(
                    "ConversionError", "The audio is too short or silent to measure its loudness: no track "
                                       "ReplayGain tags."));
            figures.fillFrom(measured, std::nullopt);
        }
        if (!figures.albumGain && album.albumGain) {
            figures.albumGain = album.albumGain;
            figures.albumPeak = album.albumPeak;
        }
        tagging.userText += replayGainFrames(figures, FRequest.loudness.appliedGain);
    }
    if (FRequest.loudness.keepMeasurement && FEngine->hook.meter)
        tagging.userText.append(
            {MeasurementFrame, encodeStoredLoudness(storedLoudnessOf(*FEngine->hook.meter))});
    if (tagging.wanted()) {
        if (const Result<> tagged =
                writeMp3Tags(FOutput->descriptor(), Path(FRequest.source), tagging, FResult.warnings);
            !tagged)
            return cannotWrite(tagged.reason());
    }
    return true;
}

// An exit status of 0 is no proof: the file on disk must be whole, and stay so. It is read back
// through an open of its own, one that wrote none of it.
bool ConversionJob::checkOutput()
{
    Result<> ready = FOutput->flush();
    if (ready)
        ready = FOutput->reopen();
    if (!ready)
        return cannotWrite(ready.reason());
    QFile written;
    if (!written.open(FOutput->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !isWholeLameStream(written, FSourceSeconds)) {
        FResult.error.kind = isDiskFull(FOutput->path().folder()) ? ConversionError::Kind::DiskFull
                                                                  : ConversionError::Kind::OutputIncomplete;
        return false;
    }
    return true;
}

void ConversionJob::publish()
{
    const QString& wanted = FRequest.destination;
    const auto published = [&](const QString& name, const Publication& publication) {
        FResult.destination = name;
        if (!publication.folderWarning.isEmpty())
            FResult.warnings.append(publication.folderWarning);
    };
    if (FRequest.existing == ExistingOutput::Overwrite) {
        const Result<Publication> publication = FOutput->publish(Path::fromNative(systemPath(wanted)), true);
        if (!publication) {
            cannotWrite(publication.reason());
            return;
        }
        published(wanted, *publication);
        return;
    }
    // The name is taken at this very moment or not at all: whoever came first keeps it, and this
    // file takes the next number (with Skip, nothing).
    for (int number = 1; number <= LastNumber; ++number) {
        const QString name = number == 1 ? wanted : MakeNumberedFileName(wanted, number);
        if (number > 1 && wantedByOther(FRequest, name))
            continue;
        const Result<Publication> publication = FOutput->publish(Path::fromNative(systemPath(name)), false);
        if (!publication) {
            cannotWrite(publication.reason());
            return;
        }
        switch (publication->outcome) {
        case PublishOutcome::Published:
            published(name, *publication);
            return;
        case PublishOutcome::NameTaken:
            if (FRequest.existing == ExistingOutput::Skip) {
                skipOrRefuse(name);
                return;
            }
            break;
        }
    }
    cannotWrite(QCoreApplication::translate("ConversionError", "every numbered name is taken"));
}
