/*
 * Makes FLAC files for tests and takes their bytes apart. addPictureBlock() and prependId3v2Tag()
 * change an existing file, writeTaggedFlac() encodes a new one through libFLAC, and
 * writeVariableBlockFlac() writes each bit itself with BitWriter and the two checksums.
 * framesOnly() and withoutStreamInfo() work on bytes in memory and rely on splitMetadata() to find
 * where the metadata ends.
 */
#include "FlacFixtures.h"

#include "FileContents.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <QFile>

#include <algorithm>
#include <memory>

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
    // The data is filler of the requested size, not a real PNG, whatever the MIME type says.
    std::vector<FLAC__byte> data(static_cast<size_t>(pictureBytes), 0x5A);
    char mime[] = "image/png";
    FLAC__byte description[] = "cover";
    picture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    picture->data.picture.width = 1000;
    picture->data.picture.height = 1000;
    picture->data.picture.depth = 24;
    // The last argument makes libFLAC copy each value, so the block does not point into these
    // local buffers.
    if (!FLAC__metadata_object_picture_set_mime_type(picture, mime, true) ||
        !FLAC__metadata_object_picture_set_description(picture, description, true) ||
        !FLAC__metadata_object_picture_set_data(picture, data.data(), static_cast<FLAC__uint32>(data.size()),
                                                true)) {
        // Until it is inserted, the picture belongs to this function and must be deleted on
        // failure; afterwards the chain frees it.
        FLAC__metadata_object_delete(picture);
        return false;
    }
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(it, chain.get());
    // A new iterator stands at the first block, STREAMINFO, which has to stay first, so the
    // picture goes in right after it.
    const bool inserted = FLAC__metadata_iterator_insert_block_after(it, picture);
    FLAC__metadata_iterator_delete(it);
    if (!inserted) {
        FLAC__metadata_object_delete(picture);
        return false;
    }
    // Gathers the padding into one block at the end, where the write below may use it up to make
    // room for the picture instead of rewriting the file.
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
    // Encoding byte 3 means UTF-8, in which a single nul ends the description.
    frameBody.append('\0');
    frameBody.append(QByteArray(tagBytes, 'x'));
    // ID3v2.4 sizes carry 7 bits in each byte with the top bit clear: 200 becomes 00 00 01 48,
    // that is 1 * 128 + 72. Four bytes hold 28 bits, so larger values would lose their upper part.
    auto syncsafe = [](qsizetype value) {
        QByteArray bytes(4, '\0');
        for (int i = 3; i >= 0; --i, value >>= 7)
            bytes[i] = static_cast<char>(value & 0x7F);
        return bytes;
    };
    QByteArray frame = "TXXX" + syncsafe(frameBody.size()) + QByteArray(2, '\0') + frameBody;
    // Both sizes leave out their own 10-byte header. The file grows by tagBytes + 29: two headers
    // and the 9 bytes before the value. The explicit 6 keeps the nuls in the literal.
    QByteArray tag = QByteArray("ID3\x04\x00\x00", 6) + syncsafe(frame.size()) + frame;
    return writeFile(path, tag + flac);
}

namespace {

// Packs values into bytes, most significant bit first. Bits of an unfinished byte wait in FCurrent
// and are not yet in bytes(), so a caller must be at a byte boundary before it takes a checksum or
// the result.
class BitWriter
{
public:
    void put(std::uint64_t value, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;) {
            // The new bit enters from the right, so put(1, 1) followed by put(0, 7) yields the
            // byte 0x80.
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

// The checksum of a FLAC frame header: polynomial 0x07, starting at 0, top bit first, without a
// final inversion.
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

// The checksum that ends a FLAC frame, built like crc8() with polynomial 0x8005. It covers the
// frame from its sync code on, the header's CRC-8 included.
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
    // With n continuation bytes the lead byte keeps 6 - n bits and each continuation adds 6: 11
    // bits for n = 1, 16 for n = 2 and 36 for n = 6.
    while (value >= (std::uint64_t{1} << (6 - continuation + 6 * continuation)))
        ++continuation;
    const unsigned leadBits = 6 - continuation;
    // The prefix has one more 1 than there are continuation bytes, then a 0. For 4096, n is 2:
    // 1110 and the top four bits 0001 make E1, and 80 80 follows.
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
    // Block sizes count samples per channel, while samples holds all channels interleaved: blocks
    // adding up to 4096 in stereo need 8192 values.
    if (total * channels != samples.size() || channels < 1 || channels > 8 || maxBlock > 65536)
        return false;
    // STREAMINFO has 16 bits for a block size, which 65536 does not fit. The frame header stores
    // size - 1, so there it is exact.
    maxBlock = std::min(maxBlock, 65535u);
    minBlock = std::min(minBlock, 65535u);

    BitWriter out;
    out.bytes() = "fLaC";
    out.put(1, 1); // last metadata block
    out.put(0, 7); // STREAMINFO
    // The length of the block's body in bytes: the fields from here to the signature add up to 272
    // bits.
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
        // Each frame starts on a byte boundary, and both of its checksums run from here.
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
        // The fixed fields make 32 bits, and the coded number and block size are whole bytes, so
        // the complete header is already in bytes() when it is summed.
        out.put(crc8(out.bytes().mid(frameStart)), 8);
        for (unsigned c = 0; c < channels; ++c) {
            out.put(0, 1);
            out.put(1, 6); // verbatim subframe
            out.put(0, 1);
            // In stereo with first = 4096, the right channel's first sample is samples[8193]. The
            // cast keeps the two's complement bits, so -1 is written as FFFF.
            for (unsigned i = 0; i < size; ++i)
                out.put(static_cast<std::uint16_t>(samples[(first + i) * channels + c]), 16);
        }
        // The checksum must start on a byte. With 8-bit subframe headers and 16-bit samples it
        // already does, so no bits are added here.
        out.alignToByte();
        out.put(crc16(out.bytes().mid(frameStart)), 16);
        first += size;
    }
    return writeFile(path, out.bytes());
}

namespace {

using MetadataPtr = std::unique_ptr<FLAC__StreamMetadata, decltype(&FLAC__metadata_object_delete)>;

MetadataPtr newMetadata(FLAC__MetadataType type)
{
    return MetadataPtr(FLAC__metadata_object_new(type), &FLAC__metadata_object_delete);
}

// The blocks of a native FLAC file, each with its 4-byte header, and the offset of the frames.
bool splitMetadata(const QByteArray& flac, std::vector<QByteArray>& blocks, qsizetype& frames)
{
    if (!flac.startsWith("fLaC"))
        return false;
    qsizetype pos = 4;
    for (;;) {
        if (pos + 4 > flac.size())
            return false;
        const auto header = reinterpret_cast<const unsigned char*>(flac.constData() + pos);
        // The length is 24 bits, big-endian, without the 4-byte header: 00 00 22 is 34, which
        // moves pos from 4 to 42 for a leading STREAMINFO.
        const qsizetype length = header[1] << 16 | header[2] << 8 | header[3];
        blocks.push_back(flac.mid(pos, 4 + length));
        pos += 4 + length;
        if ((header[0] & 0x80) != 0)
            break;
    }
    frames = pos;
    // mid() quietly shortens a block that runs past the end of the data, so an overlong last block
    // is noticed only here. On failure, blocks and frames may already have been changed.
    return pos <= flac.size();
}

} // namespace

bool writeTaggedFlac(const QString& path, bool ogg, const std::vector<QByteArray>& comments,
                     const std::vector<TestPicture>& pictures, unsigned frames)
{
    // The encoder is given pointers to these blocks and does not copy them, so they must outlive
    // it; being declared first, they are destroyed last.
    std::vector<MetadataPtr> owned;
    owned.push_back(newMetadata(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    for (const QByteArray& comment : comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry{
            static_cast<FLAC__uint32>(comment.size()),
            reinterpret_cast<FLAC__byte*>(const_cast<char*>(comment.constData()))};
        if (!FLAC__metadata_object_vorbiscomment_append_comment(owned.back().get(), entry, true))
            return false;
    }
    for (const TestPicture& picture : pictures) {
        owned.push_back(newMetadata(FLAC__METADATA_TYPE_PICTURE));
        FLAC__StreamMetadata* block = owned.back().get();
        // The libFLAC setters take non-const pointers, so they get local copies instead of the
        // caller's data.
        QByteArray mime = picture.mimeType;
        QByteArray description = picture.description;
        QByteArray data = picture.data;
        block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture.type);
        if (!FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true) ||
            !FLAC__metadata_object_picture_set_description(
                block, reinterpret_cast<FLAC__byte*>(description.data()), true) ||
            !FLAC__metadata_object_picture_set_data(block, reinterpret_cast<FLAC__byte*>(data.data()),
                                                    static_cast<FLAC__uint32>(data.size()), true))
            return false;
    }
    std::vector<FLAC__StreamMetadata*> metadata;
    for (const MetadataPtr& block : owned)
        metadata.push_back(block.get());

    std::unique_ptr<FLAC__StreamEncoder, decltype(&FLAC__stream_encoder_delete)> encoder(
        FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);
    FLAC__StreamEncoder* e = encoder.get();
    if (e == nullptr)
        return false;
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    // Metadata and stream settings are accepted only before the encoder is initialised.
    if (!FLAC__stream_encoder_set_metadata(e, metadata.data(), static_cast<unsigned>(metadata.size())))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const FLAC__StreamEncoderInitStatus status =
        ogg ? FLAC__stream_encoder_init_ogg_file(e, native.constData(), nullptr, nullptr)
            : FLAC__stream_encoder_init_file(e, native.constData(), nullptr, nullptr);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;
    std::vector<FLAC__int32> samples(size_t{frames} * 2);
    // A fixed pattern from -10000 to 9999, within 16 bits, so equal frame counts give equal audio:
    // the first values are -10000 and -9963.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<FLAC__int32>((i * 37) % 20000) - 10000;
    // Finishing writes out the samples still buffered and completes STREAMINFO, so its result
    // counts as well.
    return FLAC__stream_encoder_process_interleaved(e, samples.data(), frames) &&
           FLAC__stream_encoder_finish(e);
}

QByteArray framesOnly(const QByteArray& flac)
{
    std::vector<QByteArray> blocks;
    qsizetype frames = 0;
    // The result is empty for malformed data, but also for a file that ends after its metadata.
    return splitMetadata(flac, blocks, frames) ? flac.mid(frames) : QByteArray();
}

QByteArray withoutStreamInfo(const QByteArray& flac)
{
    std::vector<QByteArray> blocks;
    qsizetype frames = 0;
    if (!splitMetadata(flac, blocks, frames))
        return {};
    std::vector<QByteArray> kept;
    for (QByteArray block : blocks) {
        // The top bit of a header marks the last block and has to be masked off to get the type:
        // 0x84 is type 4.
        if ((block[0] & 0x7F) != FLAC__METADATA_TYPE_STREAMINFO)
            kept.push_back(block);
    }
    if (kept.empty())
        return {};
    QByteArray result = "fLaC";
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool last = i + 1 == kept.size();
        // Sets the last-block mark anew, since the dropped block may have carried it; without it a
        // reader would take the frames for more metadata.
        kept[i][0] = static_cast<char>((kept[i][0] & 0x7F) | (last ? 0x80 : 0));
        result += kept[i];
    }
    return result + flac.mid(frames);
}
