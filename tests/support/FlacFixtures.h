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
// in order, of verbatim subframes (up to 65536 samples, one more than STREAMINFO can state as
// its maximum). Samples are interleaved and must fill the frames exactly. The STREAMINFO carries
// the total but no MD5 signature.
bool writeVariableBlockFlac(const QString& path, unsigned sampleRate, unsigned channels,
                            const std::vector<unsigned>& blockSizes,
                            const std::vector<std::int16_t>& samples);

struct TestPicture
{
    unsigned type = 3; // front cover
    QByteArray mimeType = "image/png";
    QByteArray description;
    QByteArray data;
};

// Writes a stereo tone of the given 44.1 kHz sample frames (0.1 s by default) as FLAC or Ogg FLAC
// whose metadata holds the given Vorbis comments ("KEY=value", UTF-8) and then the pictures, in
// order.
bool writeTaggedFlac(const QString& path, bool ogg, const std::vector<QByteArray>& comments,
                     const std::vector<TestPicture>& pictures, unsigned frames = 4410);

// Byte surgery on a native FLAC file: only its frames (no "fLaC", no metadata), or everything
// but its STREAMINFO block. An empty result when the file is not native FLAC.
QByteArray framesOnly(const QByteArray& flac);
QByteArray withoutStreamInfo(const QByteArray& flac);
