#pragma once

#include <QJsonObject>
#include <QString>

// The ID3v2 frames of an MP3 as Debian's mutagen reads them, as written (ID3v2.3): frame id ->
// text (values joined by a null character), APIC -> "mime:" + hex of the data. Comments keep
// mutagen's full key ("COMM:description:language"): the encoder adds an "ID3v1 Comment" of its own.
// Empty when the file has no ID3v2 tag or cannot be read.
QJsonObject readId3(const QString& mp3);
