#pragma once

#include "audio/Loudness/LoudnessMeter.h"
#include "audio/Loudness/ReplayGain.h"
#include "conversion/Conversion/CancelRequest.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "encoding/Sonvale.LAME/Sonvale.Types.h"
#include "tags/Tags/Mp3Tags.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Why a conversion did not produce its MP3 file.
struct ConversionError
{
    enum class Kind
    {
        None,
        SourceMissing,         // no file at the source's path
        SourceNotPermitted,    // the file exists but may not be read
        SourceUnreadable,      // not audio a loaded plug-in decodes (detail: the form its name claims)
        SourceDamaged,         // a decode error part-way through
        SourceNotCopied,       // a file copied as it is could not be read (systemMessage says why)
        EncoderMissing,        // the encoder program was not found
        EncoderCannotStart,    // it was found but could not be started (systemMessage says why)
        EncoderFailed,         // the encoder exited with an error
        EncoderStoppedReading, // it closed its input or exited before the end of the audio
        EncoderIgnoredEnd,     // it still ran a few seconds after the end of its input: ended by us
        Cancelled,
        OutputIncomplete,   // the encoder reported success, but the MP3 on disk is not whole
        DiskFull,           // the same, on a disk with (next to) no room left
        CannotWriteOutput,  // the MP3's folder refused the file, flushing it failed, a folder
                            // stands at the name that Overwrite would replace, or something that
                            // is no MP3 to keep stands at the name under Skip
        CannotCreateFolder, // the MP3's folder does not exist and cannot be made
        NameRefused,        // the MP3's disk refuses a character of its name (detail: which)
        NameTooLong,        // the MP3's name (the numbered one it would get) has more bytes than a
                            // name may have (detail: how many)
    };
    Kind kind = Kind::None;
    QString encoderMessage; // the encoder's last error line, for EncoderFailed
    QString systemMessage;  // the system's reason, for CannotWriteOutput and EncoderCannotStart
    QString detail;         // which folder and the system's reason, for CannotCreateFolder
                            // ("/music/out: Permission denied"); the character, for NameRefused

    // One or two sentences for the user that say what is wrong, for example "The encoder failed:
    // <its message>".
    QString describe() const;
};

// What to do when the MP3's name is already taken.
enum class ExistingOutput
{
    Number,    // take the next free "Name (n).mp3"
    Skip,      // convert nothing and report the source as skipped when a file with content (or a
               // link to one) stands at the name; an empty file, a folder or any other entry there is
               // no MP3 to keep, and fails the file (CannotWriteOutput, saying what stands there)
    Overwrite, // replace the old file, but only with a complete new one
};

// What makes the MP3. Both give the same bytes for the same samples.
enum class EncoderEngine
{
    Program, // the `lame` program, started for each file and fed through a pipe
    Library, // LAME's library in this process
};

// Loudness work done on the decoded blocks in the conversion's own decode pass.
struct LoudnessRequest
{
    bool measure = false;         // measure the audio (EBU R128); the result carries the meter
    bool writeReplayGain = false; // give the MP3 ReplayGain frames: figures, filled from the measurement
    ReplayGainFigures figures{};  // known before the conversion: the source's own, or measured before
    double appliedGain = 0.0;     // dB the samples are scaled by before the encoder sees them
    // The MP3 also keeps the measurement (a MeasurementFrame TXXX frame), for its album later.
    bool keepMeasurement = false;
    // What was asked, for the record an MP3 keeps of how it was made.
    bool recompute = false;
    GainMode apply = GainMode::None;

    bool wanted() const { return measure || writeReplayGain || appliedGain != 0.0; }
};

// One source to convert and how.
struct ConversionRequest
{
    QString source;
    // The plain wanted name of the MP3 file ("out/Song.mp3", not a numbered form); its folder
    // exists. With ExistingOutput::Number the numbered names are made from it here, at the moment
    // the finished file is published, so that no other conversion can take the same name.
    QString destination;
    // The name destination would have had if it had not been fitted to the disk; empty when it
    // was not changed (see planConversions).
    QString renamedFrom{};
    // The source is a lossy audio file (isLossyAudioFileName), copied as it is under its own
    // extension rather than encoded (FileCopy.h); nothing but the name and existing counts then.
    // A copy never replaces a file: planConversions gives it Skip where Overwrite was asked, and
    // with Number a file that stands at the name or a numbered form of it with the very same
    // content is taken as the copy, up to date.
    bool copyAsIs = false;
    ExistingOutput existing = ExistingOutput::Number;
    EncoderSettings encoder{}; // VBR quality 5 by default
    EncoderEngine engine{};    // the program by default
    // The encoder gets the source's own resolution (24 bits of a 24-bit source), as `flac -dc |
    // lame` does; otherwise 16-bit samples.
    bool fullResolution{};
    Mp3TagOptions tagging{};    // what the MP3's tags carry; nothing by default
    LoudnessRequest loudness{}; // nothing by default
    // The names (outputNameKey) that the other files of the run want for themselves; a numbered
    // name is never one of them, so which number a file gets does not depend on which file of the
    // run finishes first. None when null.
    std::shared_ptr<const QSet<QString>> wantedByOthers{};
};

struct ConversionResult
{
    ConversionError error; // Kind::None when converted (or skipped)
    bool skipped = false;  // ExistingOutput::Skip found an MP3 to keep at the name (before or after
                           // encoding)
    // The MP3 at the wanted name was made from this very source with these options (a batch's
    // preparation found it so): nothing was converted.
    bool upToDate = false;
    // The name the MP3 was published under, when converted: request.destination or a numbered
    // form of it, in the same form (relative stays relative).
    QString destination;
    QStringList warnings; // things left out without failing the file (a picture that is no image)
    // The audio's measurement when request.loudness.measure (also when nothing passed its gate:
    // too short or silent), for the album's figures.
    std::shared_ptr<const LoudnessMeter> loudness;

    bool converted() const { return error.kind == ConversionError::Kind::None && !skipped && !upToDate; }
};

// Called on the converting thread after every decoded block with the decoded position and
// length in bytes (length 0 when the source does not tell it).
using ConversionProgress = std::function<void(std::int64_t position, std::int64_t length)>;

// Converts one FLAC file into an MP3 file with the encoder (or, with copyAsIs, copies the file). Requires the
// audio library to be initialised with the FLAC plug-in loaded; safe to run on any thread, several at once.
// The MP3 is encoded into a temporary file in its folder (TemporaryOutput.h), which the encoder writes
// through its open descriptor, checked to be whole, flushed, and then moved to its name without
// replacing anything (Overwrite: replacing the old file at once). A name the disk refuses, and one
// longer than a name may be, fail before anything is encoded; so does a numbered name that would
// be too long, when the name is taken at the start. A cancel request ends the encoder at once, even one that
// has stopped reading; a request that comes after the last block was handed to the encoder gives it a few
// hundred milliseconds to finish the file. Whatever happens, a file that existed before is left
// as it was and a failed or cancelled conversion leaves nothing behind. The encoder is started and
// reaped on the calling thread, and is killed if that thread (or the program) ends first.
ConversionResult convertFile(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel);

// convertFile in its steps: open the source, make the temporary file, start the encoder, feed it,
// judge how it ended, write the tags, then flush the file, check it and publish it. One object per
// conversion; either run() once, or encode() and then, when it returns true, writeTags() and, when
// that returns true, finish().
class ConversionJob
{
public:
    ConversionJob(const ConversionRequest& request, const ConversionProgress& progress,
                  const CancelRequest& cancel);
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    ConversionResult run();
    // The steps up to a temporary file that the encoder has finished, on the calling thread (the
    // encoder is started and reaped there; progress and cancel are consulted only here). The
    // source is let go then; result().loudness holds the measurement. False when the conversion
    // ended already: result() says how.
    bool encode();
    // Once encode() returned true, on any thread: writes the tags into the temporary file, with
    // the album's ReplayGain gain and peak from album where the request's figures lack them (an
    // album's figures are known only once its last file is measured). False, with result()
    // saying why, when they cannot be written.
    bool writeTags(const ReplayGainFigures& album = {});
    // The rest, on any thread, once writeTags() returned true: the file is flushed, checked to be
    // whole and published under its name. Until then nothing stands under that name; the
    // temporary file goes with this object unless it was published.
    ConversionResult finish();
    const ConversionResult& result() const { return FResult; }

private:
    // The audio library's side of the job: the stream, the encoder on it and what stops it, the
    // record of how it ended, and the hook on the decoded blocks. Its types stay in
    // ConversionJob.cpp.
    struct Engine;

    ConversionResult copy();
    bool copyStands();
    bool nameAllowsWork();
    bool nameFits();
    bool openSource();
    bool createOutput();
    bool hookSamples();
    bool startEncoder();
    void feedEncoder();
    bool judgeEnding();
    bool checkOutput();
    void publish();
    bool cannotWrite(const QString& reason);
    bool skipOrRefuse(const QString& name);

    const ConversionRequest& FRequest;
    const ConversionProgress& FProgress;
    const CancelRequest& FCancel;
    ConversionResult FResult;
    bool FPulledToEnd = false;
    bool FEncoderStopped = false;
    bool FDamaged = false;
    double FSourceSeconds = 0; // of the audio handed to the encoder
    // Released in the reverse order of their declaration: the engine (the stream, freed with the
    // encoder, which has exited by then) before the temporary file the encoder writes, which is
    // removed last unless it was published.
    std::unique_ptr<TemporaryOutput> FOutput;
    std::unique_ptr<Engine> FEngine;
};
