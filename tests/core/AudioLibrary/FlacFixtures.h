#pragma once

// FLAC files with the less common features a decoder must cope with, made on top of the plain
// files of TestAudio.h.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Adds a PICTURE metadata block holding pictureBytes bytes of image data.
bool addPictureBlock(const QString& path, qsizetype pictureBytes);

// Puts an ID3v2.4 tag of about tagBytes bytes (a padded TXXX frame) in front of the file.
bool prependId3v2Tag(const QString& path, qsizetype tagBytes);

// Writes a 16-bit FLAC stream with the variable-block-size strategy: frames of the given sizes,
// in order, of verbatim subframes. Samples are interleaved and must fill the frames exactly. The
// STREAMINFO carries the total but no MD5 signature.
bool writeVariableBlockFlac(const QString& path, unsigned sampleRate, unsigned channels,
                            const std::vector<unsigned>& blockSizes,
                            const std::vector<std::int16_t>& samples);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);
