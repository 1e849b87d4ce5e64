#pragma once

#include <QJsonObject>
#include <QString>

// The ID3v2 frames of an MP3 as Debian's mutagen reads them: frame id -> text (values joined by a
// null character); "APIC:<type>" -> "mime:description:" + hex of the data; COMM, TXXX, USLT and
// UFID under mutagen's full key ("TXXX:REPLAYGAIN_TRACK_GAIN", "COMM::XXX"); "version" -> "2.4"
// or "2.3". Empty when the file has no ID3v2 tag or cannot be read.
QJsonObject readId3(const QString& mp3);
