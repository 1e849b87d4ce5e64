#pragma once

#include "ProgressProc.h"

#include <QString>

// Why a conversion did not produce its MP3 file.
struct ConversionError
{
    enum class Kind
    {
        None,
        SourceUnreadable, // missing, unreadable, or not audio a loaded plug-in decodes
        SourceDamaged,    // a decode error part-way through
        EncoderMissing,   // the encoder program was not found or could not be started
        EncoderFailed,    // the encoder stopped early or exited with an error
        Cancelled,
    };
    Kind kind = Kind::None;
    QString encoderMessage; // the encoder's last error line, for EncoderFailed

    // A short sentence for the user, for example "the encoder failed: <line>".
    QString describe() const;
};

// Converts Source into the MP3 file Destination with the encoder at variable bitrate, quality 5.
// Requires the audio library to be initialised with the FLAC plug-in loaded. Returns true when the
// whole source went through and the encoder exited cleanly. On failure or cancel the destination
// file it created is removed, and error (when given) says why.
bool ConvertFile(const QString& Source, const QString& Destination, TProgressProc ProgressProc,
                 ConversionError* error = nullptr);
