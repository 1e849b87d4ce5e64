/*
 * Builds FLAC files with unusual features in three ways: libFLAC's metadata chain edits a file in
 * place, a raw tag is put in front of an existing file, and a whole stream is written bit by bit
 * without an encoder. The last two end in writeFile(), which replaces the target. The hand-written
 * stream grows in a BitWriter whose finished bytes are also the input of the frame checksums, so
 * each checksum must be taken at a byte boundary.
 */
#include "FlacFixtures.h"

#include <FLAC/metadata.h>

#include <QFile>

#include <algorithm>
#include <memory>

// An unreadable file and an empty one both give an empty array; prependId3v2Tag() takes either as
// a failure.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The picture belongs to this function until the iterator has inserted it, and to the chain
// afterwards. So a failed setter or insertion deletes it here, while a failed write must not.
bool addPictureBlock(const QString& path, qsizetype pictureBytes)
{
    std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)> chain(
        FLAC__metadata_chain_new(), &FLAC__metadata_chain_delete);
    const QByteArray native = QFile::encodeName(path);
    if (!chain || !FLAC__metadata_chain_read(chain.get(), native.constData()))
        return false;
    FLAC__StreamMetadata* picture = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    if (picture == nullptr)
        return false;
    std::vector<FLAC__byte> data(static_cast<size_t>(pictureBytes), 0x5A);
    char mime[] = "image/png";
    FLAC__byte description[] = "cover";
    picture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    picture->data.picture.width = 1000;
    picture->data.picture.height = 1000;
    picture->data.picture.depth = 24;
    // The true arguments make libFLAC copy the strings and the data, which live in local buffers
    // here and are gone when the function returns.
    if (!FLAC__metadata_object_picture_set_mime_type(picture, mime, true) ||
        !FLAC__metadata_object_picture_set_description(picture, description, true) ||
        !FLAC__metadata_object_picture_set_data(picture, data.data(), static_cast<FLAC__uint32>(data.size()),
                                                true)) {
        FLAC__metadata_object_delete(picture);
        return false;
    }
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    // A fresh iterator stands on STREAMINFO, which must stay the first block, so the picture goes
    // directly behind it.
    FLAC__metadata_iterator_init(it, chain.get());
    const bool inserted = FLAC__metadata_iterator_insert_block_after(it, picture);
    FLAC__metadata_iterator_delete(it);
    if (!inserted) {
        FLAC__metadata_object_delete(picture);
        return false;
    }
    FLAC__metadata_chain_sort_padding(chain.get());
    return FLAC__metadata_chain_write(chain.get(), true, false);
}

bool prependId3v2Tag(const QString& path, qsizetype tagBytes)
{
    const QByteArray flac = readFile(path);
    if (flac.isEmpty())
        return false;
    // One TXXX frame: encoding byte, description, nul, then the value.
    QByteArray frameBody("\x03"
                         "comment",
                         8);
    // The literal above is in two pieces because the c of "comment" is a hex digit and would
    // otherwise be read as part of the \x03 escape.
    frameBody.append('\0');
    frameBody.append(QByteArray(tagBytes, 'x'));
    // Seven bits go into each byte, lowest group last, so that no size byte has its top bit set:
    // 300 becomes 00 00 02 2C. Four bytes hold sizes below 2^28.
    auto syncsafe = [](qsizetype value) {
        QByteArray bytes(4, '\0');
        for (int i = 3; i >= 0; --i, value >>= 7)
            bytes[i] = static_cast<char>(value & 0x7F);
        return bytes;
    };
    QByteArray frame = "TXXX" + syncsafe(frameBody.size()) + QByteArray(2, '\0') + frameBody;
    // Both sizes leave out the ten-byte header they stand in: for tagBytes 1000 the frame body is
    // 1009 bytes, the frame 1019 and the file grows by 1029. The explicit length 6 keeps the zero
    // bytes, at which a C string would end.
    QByteArray tag = QByteArray("ID3\x04\x00\x00", 6) + syncsafe(frame.size()) + frame;
    return writeFile(path, tag + flac);
}

namespace {

class BitWriter
{
public:
    // Writes the lowest bits of value, highest first. Up to seven bits wait in FCurrent and are
    // not yet in bytes().
    void put(std::uint64_t value, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;) {
            FCurrent = static_cast<std::uint8_t>(FCurrent << 1 | ((value >> i) & 1));
            if (++FBits == 8) {
                FBytes.append(static_cast<char>(FCurrent));
                FCurrent = 0;
                FBits = 0;
            }
        }
    }
    void alignToByte()
    {
        while (FBits != 0)
            put(0, 1);
    }
    QByteArray& bytes() { return FBytes; }

private:
    QByteArray FBytes;
    std::uint8_t FCurrent = 0;
    unsigned FBits = 0;
};

// Starts from zero and takes the top bit first, as FLAC's frame header check requires; the single
// byte 0x01 gives 0x07.
std::uint8_t crc8(const QByteArray& data)
{
    std::uint8_t crc = 0;
    for (const char byte : data) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::uint16_t crc16(const QByteArray& data)
{
    std::uint16_t crc = 0;
    for (const char byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(byte) << 8));
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// FLAC's UTF-8-like coding of the frame's first sample number (up to 36 bits).
void putCodedNumber(BitWriter& out, std::uint64_t value)
{
    if (value < 0x80) {
        out.put(value, 8);
        return;
    }
    unsigned continuation = 1;
    // A lead byte with n continuation bytes leaves 6 - n + 6n bits for the value: 11 for one, 16
    // for two, 36 for six. So 4096 needs two and is written as E1 80 80. Values must stay below
    // 2^36.
    while (value >= (std::uint64_t{1} << (6 - continuation + 6 * continuation)))
        ++continuation;
    const unsigned leadBits = 6 - continuation;
    out.put(((1u << (continuation + 1)) - 1) << 1, continuation + 2); // 1...10
    out.put(value >> (6 * continuation), leadBits);
    for (unsigned i = continuation; i-- > 0;)
        out.put(0x80 | ((value >> (6 * i)) & 0x3F), 8);
}

} // namespace

bool writeVariableBlockFlac(const QString& path, unsigned sampleRate, unsigned channels,
                            const std::vector<unsigned>& blockSizes, const std::vector<std::int16_t>& samples)
{
    std::uint64_t total = 0;
    unsigned minBlock = 65535;
    unsigned maxBlock = 0;
    for (const unsigned size : blockSizes) {
        total += size;
        minBlock = std::min(minBlock, size);
        maxBlock = std::max(maxBlock, size);
    }
    // The block sizes go into 16-bit fields and the channel count, less one, into three bits, so
    // larger values are refused before anything is written.
    if (total * channels != samples.size() || channels < 1 || channels > 8 || maxBlock > 65535)
        return false;

    BitWriter out;
    out.bytes() = "fLaC";
    out.put(1, 1); // last metadata block
    out.put(0, 7); // STREAMINFO
    out.put(34, 24);
    out.put(minBlock, 16);
    out.put(maxBlock, 16);
    out.put(0, 24); // frame sizes unknown
    out.put(0, 24);
    out.put(sampleRate, 20);
    out.put(channels - 1, 3);
    out.put(15, 5); // 16 bits per sample
    out.put(total, 36);
    out.put(0, 64); // no MD5 signature
    out.put(0, 64);

    std::uint64_t first = 0;
    for (const unsigned size : blockSizes) {
        const qsizetype frameStart = out.bytes().size();
        out.put(0x3FFE, 14); // sync
        out.put(0, 1);
        out.put(1, 1);            // variable block size: the header carries the first sample number
        out.put(7, 4);            // block size - 1 follows in 16 bits
        out.put(0, 4);            // sample rate from STREAMINFO
        out.put(channels - 1, 4); // independent channels
        out.put(4, 3);            // 16 bits per sample
        out.put(0, 1);
        putCodedNumber(out, first);
        out.put(size - 1, 16);
        // The header fields add up to whole bytes, so everything since the sync code is already in
        // bytes() and enters the checksum.
        out.put(crc8(out.bytes().mid(frameStart)), 8);
        for (unsigned c = 0; c < channels; ++c) {
            out.put(0, 1);
            out.put(1, 6); // verbatim subframe
            out.put(0, 1);
            // Here first counts samples per channel: with two channels and blocks of 3 and 2, the
            // last value read is (3 + 1) * 2 + 1 = 9, the end of ten samples.
            for (unsigned i = 0; i < size; ++i)
                out.put(static_cast<std::uint16_t>(samples[(first + i) * channels + c]), 16);
        }
        // With an 8-bit subframe header and 16-bit samples this adds nothing, but the CRC-16 below
        // relies on no bits being left over.
        out.alignToByte();
        out.put(crc16(out.bytes().mid(frameStart)), 16);
        first += size;
    }
    return writeFile(path, out.bytes());
}
