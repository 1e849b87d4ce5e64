/*
 * Decodes one file to float samples block by block, turns each sample back into the integer it
 * came from, and hashes those integers as packed little-endian bytes.
 */
#include "library/Mirror/StreamAudioDigest.h"

#include "audio/AudioLibrary/bass.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A float stream, whose samples are the source's divided by 2^(bits-1), made whole again.
QString streamAudioMd5(const QString& path, QString& problem)
{
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0,
                                                 BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (stream == 0) {
        problem = BASS_ErrorGetCode() == BASS_ERROR_FILEOPEN
                      ? QStringLiteral("The file cannot be read.")
                      : QStringLiteral("The file is not WAV or AIFF audio that Quenby decodes.");
        return {};
    }
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(stream, &info);
    // Bits round up to whole bytes: 16 gives 2, 20 and 24 give 3. For 16 bits the scale is 32768,
    // so -0.5 becomes -16384.
    const unsigned width = (info.origres + 7) / 8;
    const double scale = std::ldexp(1.0, static_cast<int>(info.origres) - 1);
    QCryptographicHash audio(QCryptographicHash::Md5);
    std::vector<float> block(16384);
    QByteArray bytes;
    qint64 total = 0;
    for (;;) {
        const DWORD got =
            BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size() * sizeof(float)));
        if (got == static_cast<DWORD>(-1) || got == 0)
            break;
        const size_t count = got / sizeof(float);
        bytes.resize(static_cast<qsizetype>(count * width));
        char* out = bytes.data();
        for (size_t i = 0; i < count; ++i) {
            // At 16 bits 1.0 would give 32768, one more than fits, and is held at 32767. Negative
            // values keep their two's complement bytes: -1 is written as FF FF.
            const double whole = std::clamp(std::round(block[i] * scale), -scale, scale - 1);
            const auto sample = static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
            for (unsigned b = 0; b < width; ++b)
                *out++ = static_cast<char>((sample >> (8 * b)) & 0xFF);
        }
        audio.addData(bytes);
        total += got;
    }
    // A decoding error ends the loop just as the end of the file does, so it is told apart here,
    // before the stream's handle is freed.
    const bool damaged = BASS_ChannelGetDecodeError(stream) != BASS_OK || total == 0;
    BASS_StreamFree(stream);
    if (damaged) {
        problem = QStringLiteral("The file is damaged.");
        return {};
    }
    return QString::fromLatin1(audio.result().toHex());
}
