#pragma once

// The command line that starts the LAME encoder: read audio from standard input, write one MP3
// file at Destination, with the chosen bitrate mode and optional ID3 tags.

#include "encoding/Sonvale.LAME/Sonvale.Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The encoder options that settings stand for, as the encoder reads them: "-V 5", "-b 320 -q 0",
// "--abr 160". The command line holds them, and so does what a kept-in-step copy records of how
// each MP3 was made, so the two never differ.
QString lameEncodingOptions(const EncoderSettings& settings);

// The program's argument vector: its name, the encoding options, the tag options when tags are
// given, "-" for the audio on standard input, and destination; for example {"lame", "-V", "5", "-",
// "/music/Song.mp3"}. Each text is one argument exactly as the program is to receive it.
QStringList lameArguments(const QString& destination, const EncoderSettings& settings,
                          const TAudioTags* tags);

// The same arguments as one command line: for example `lame -V 5 - "/music/Song.mp3"`. Validates nothing and
// cannot fail: an unusable value or path is the encoder's to refuse. Tag texts are quoted so that the encoder
// receives each one as exactly one argument under the Windows command-line rules. The album art
// option comes last, after --ignore-tag-errors, so that a picture the encoder refuses never fails
// the file.
QString BuildLameCommandLine(const QString& destination, TBitrateMode mode, std::int32_t value,
                             bool highQuality, const TAudioTags* tags);
QString BuildLameCommandLine(const QString& destination, const EncoderSettings& settings,
                             const TAudioTags* tags);

// The encoder program's file name, which heads the command line: "lame.exe" on Windows, "lame"
// elsewhere.
QString LameProgramName();
