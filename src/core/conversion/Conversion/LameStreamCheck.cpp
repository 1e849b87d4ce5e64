#include "conversion/Conversion/LameStreamCheck.h"

#include <QByteArray>

#include <cstdint>

namespace {

std::uint32_t bigEndian32(const QByteArray& data, qsizetype at)
{
    std::uint32_t value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = value << 8 | static_cast<unsigned char>(data[i]);
    return value;
}

// The size of the ID3v2 tag at the start of the file (0 without one): its header, its body (a
// 28-bit "synchsafe" number) and its footer when it has one.
qint64 id3v2Size(QIODevice& file)
{
    if (!file.seek(0))
        return -1;
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 body = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<unsigned char>(head[i]);
        if (byte & 0x80)
            return -1;
        body = body << 7 | byte;
    }
    const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

// Where the Info frame's tag stands after the frame's 4-byte header: behind the side information,
// whose size depends on the MPEG version and the channel mode. -1 when header is not the header
// of an MPEG audio layer III frame.
int infoOffset(std::uint32_t header)
{
    if ((header & 0xFFE00000) != 0xFFE00000)
        return -1;
    const unsigned version = header >> 19 & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const unsigned layer = header >> 17 & 3;   // 1: layer III
    const unsigned rate = header >> 10 & 3;
    const bool mono = (header >> 6 & 3) == 3;
    const bool crc = (header >> 16 & 1) == 0;
    if (version == 1 || layer != 1 || rate == 3)
        return -1;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return 4 + (crc ? 2 : 0) + sideInfo;
}

// The sample rate of a layer III frame's header (which infoOffset has accepted).
int sampleRate(std::uint32_t header)
{
    static constexpr int SampleRates[3] = {44100, 48000, 32000};
    const unsigned version = header >> 19 & 3;
    return SampleRates[header >> 10 & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
}

double frameSeconds(std::uint32_t header)
{
    const unsigned version = header >> 19 & 3;
    return (version == 3 ? 1152.0 : 576.0) / sampleRate(header);
}

// The length in bytes of the layer III frame whose header this is, or 0 when it is none.
qint64 frameLength(std::uint32_t header)
{
    static constexpr int Mpeg1Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                           112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int Mpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    if (infoOffset(header) < 0)
        return 0;
    const unsigned version = header >> 19 & 3;
    const unsigned rateIndex = header >> 12 & 15;
    const int kbps = version == 3 ? Mpeg1Rates[rateIndex] : Mpeg2Rates[rateIndex];
    const int rate = sampleRate(header);
    const int padding = header >> 9 & 1;
    if (kbps == 0)
        return 0;
    return (version == 3 ? 144 : 72) * 1000 * qint64(kbps) / rate + padding;
}

// A stream without an Info frame (at the lowest bitrates the frame has no room for it): whole when
// its frames, one after another from start, end exactly at the end of the file or at an ID3v1
// tag. A file cut inside a frame fails; one cut exactly between two frames cannot be told.
bool framesFillFile(QIODevice& file, qint64 start, qint64 size, double sourceSeconds)
{
    qint64 at = start;
    qint64 frames = 0;
    double seconds = 0;
    while (at < size) {
        if (at + 128 == size && frames > 0 && file.seek(at) && file.read(3) == "TAG")
            return seconds >= sourceSeconds;
        if (!file.seek(at))
            return false;
        const QByteArray head = file.read(4);
        if (head.size() < 4)
            return false;
        const std::uint32_t header = bigEndian32(head, 0);
        const qint64 length = frameLength(header);
        if (length == 0)
            return false;
        seconds += frameSeconds(header);
        at += length;
        ++frames;
    }
    return frames > 0 && at == size && seconds >= sourceSeconds;
}

} // namespace

bool isWholeLameStream(QIODevice& file, double sourceSeconds)
{
    const qint64 size = file.size();
    const qint64 start = id3v2Size(file);
    if (start < 0 || start >= size || !file.seek(start))
        return false;
    const QByteArray frame = file.read(4 + 2 + 32 + 16);
    if (frame.size() < 4)
        return false;
    const int at = infoOffset(bigEndian32(frame, 0));
    if (at < 0 || frame.size() < at + 8)
        return false;
    const QByteArray tag = frame.mid(at, 4);
    if (tag != "Info" && tag != "Xing")
        return framesFillFile(file, start, size, sourceSeconds);
    const std::uint32_t flags = bigEndian32(frame, at + 4);
    constexpr std::uint32_t HasFrames = 1, HasBytes = 2;
    if ((flags & HasBytes) == 0)
        return false;
    const qsizetype bytesAt = at + 8 + ((flags & HasFrames) != 0 ? 4 : 0);
    if (frame.size() < bytesAt + 4)
        return false;
    const qint64 streamBytes = bigEndian32(frame, bytesAt);
    if (streamBytes == 0)
        return false;
    if (start + streamBytes == size)
        return true;
    // An ID3v1 tag behind the stream.
    if (start + streamBytes + 128 != size || !file.seek(size - 128))
        return false;
    return file.read(3) == "TAG";
}
