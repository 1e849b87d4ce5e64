#pragma once

#include "CancelRequest.h"
#include "Mp3Tags.h"
#include "Sonvale.Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Why a conversion did not produce its MP3 file.
struct ConversionError
{
    enum class Kind
    {
        None,
        SourceMissing,      // no file at the source's path
        SourceNotPermitted, // the file exists but may not be read
        SourceUnreadable,   // not audio a loaded plug-in decodes
        SourceDamaged,      // a decode error part-way through
        EncoderMissing,     // the encoder program was not found or could not be started
        EncoderFailed,      // the encoder stopped early or exited with an error
        Cancelled,
        OutputIncomplete,   // the encoder reported success, but the MP3 on disk is not whole
        CannotWriteOutput,  // the MP3's folder refused the file, flushing it failed, or a folder
                            // stands at the name that Overwrite would replace
        InvalidName,        // the source's name is not valid UTF-8 and cannot be opened again
        CannotCreateFolder, // the MP3's folder does not exist and cannot be made
    };
    Kind kind = Kind::None;
    QString encoderMessage; // the encoder's last error line, for EncoderFailed
    QString systemMessage;  // the system's reason, for CannotWriteOutput
    QString detail;         // which folder and the system's reason, for CannotCreateFolder
                            // ("/music/out: Permission denied")

    // One or two sentences for the user that say what is wrong, for example "The encoder failed:
    // <its message>".
    QString describe() const;
};

// What to do when the MP3's name is already taken.
enum class ExistingOutput
{
    Number,    // take the next free "Name (n).mp3"
    Skip,      // convert nothing and report the source as skipped
    Overwrite, // replace the old file, but only with a complete new one
};

// One source to convert and how.
struct ConversionRequest
{
    QString source;
    // The plain wanted name of the MP3 file ("out/Song.mp3", not a numbered form); its folder
    // exists. With ExistingOutput::Number the numbered names are made from it here, at the moment
    // the finished file is published, so that no other conversion can take the same name.
    QString destination;
    ExistingOutput existing = ExistingOutput::Number;
    TBitrateMode mode = bmVBR;
    std::int32_t value = 5; // quality level for bmVBR, kbit/s otherwise
    bool highQuality = false;
    bool withTags = false;      // carry the source's tags and front cover into the MP3
    Mp3TagOptions tagging = {}; // the ID3 tags written after encoding, when it asks for any
};

struct ConversionResult
{
    ConversionError error; // Kind::None when converted (or skipped)
    bool skipped = false;  // ExistingOutput::Skip found the name taken (before or after encoding)
    // The name the MP3 was published under, when converted: request.destination or a numbered
    // form of it, in the same form (relative stays relative).
    QString destination;
    QStringList warnings; // things left out without failing the file (a refused cover)

    bool converted() const { return error.kind == ConversionError::Kind::None && !skipped; }
};

// Called on the converting thread after every decoded block with the decoded position and
// length in bytes (length 0 when the source does not tell it).
using ConversionProgress = std::function<void(std::int64_t position, std::int64_t length)>;

// Converts one FLAC file into an MP3 file with the encoder. Requires the audio library to be
// initialised with the FLAC plug-in loaded; safe to run on any thread, several at once. The MP3 is
// encoded into a temporary file in its folder (TemporaryOutput.h), checked to be whole, flushed,
// and then moved to its name without replacing anything (Overwrite: replacing the old file at
// once). A cancel request ends the encoder at once, even one that has stopped reading; a request
// that comes after the last block was handed to the encoder lets the file finish. Whatever
// happens, a file that existed before is left as it was and a failed or cancelled conversion
// leaves nothing behind. The encoder is started and reaped on the calling thread, and is killed
// if that thread (or the program) ends first.
ConversionResult convertFile(const ConversionRequest& request, const ConversionProgress& progress,
                             const CancelRequest& cancel);
