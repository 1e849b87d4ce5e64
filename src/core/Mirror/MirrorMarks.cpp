/*
 * Reads what identifies a FLAC source and converts the marks kept in an MP3's TXXX frames to and
 * from text. Decoding drives libFLAC over one open file: its callbacks feed one hash with comments
 * and pictures and another with samples. readSourceFacts stops after the metadata, while
 * decodeAudioMd5 runs through the whole audio. On the MP3 side marksFor builds the frames and
 * markOf takes them apart, so the path encoding of markPathText and pathFromMark must stay each
 * other's inverse.
 */
#include "MirrorMarks.h"

#include "MirrorFileSystem.h"
#include "NativePath.h"

#include <FLAC/stream_decoder.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

// A path with bytes that are not UTF-8 is kept as those bytes, percent-encoded after this prefix,
// so that it reads back exactly; a text path that itself starts so is encoded the same way.
const QString BytesPrefix = QStringLiteral("bytes:");

// Undoes markPathText. The path bytes:x is stored as bytes:bytes%3Ax; one prefix is cut off here
// and the rest decodes to bytes:x again.
QString pathFromMark(const QString& text)
{
    if (!text.startsWith(BytesPrefix))
        return text;
    return decodeFileName(QByteArray::fromPercentEncoding(text.mid(BytesPrefix.size()).toLatin1()));
}

// Hashes the length before the data, so that the pieces ab and c do not give the same digest as a
// and bc. The length goes in as little-endian, which keeps the digest the same on every machine.
void addSized(QCryptographicHash& hash, const void* data, quint32 length)
{
    const quint32 size = qToLittleEndian(length);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(QByteArrayView(static_cast<const char*>(data), length));
}

enum class Container
{
    None,
    Native, // "fLaC", behind ID3v2 tags or not, or a stream that starts at a frame
    Ogg,
};

// Looks at the first four bytes and rewinds. A file shorter than that leaves zeros in head, which
// match nothing, and sets the stream's fail state, so clear has to come before seekg.
Container containerOf(std::ifstream& file)
{
    char head[4] = {};
    file.read(head, sizeof head);
    file.clear();
    file.seekg(0);
    const auto byte = [&](int i) { return static_cast<unsigned char>(head[i]); };
    // A FLAC frame starts with FF F8 or FF F9, which the mask FE reduces to one test; the FF FB of
    // an MP3 frame gives FA and is turned away. An ID3 tag proves little by itself, so the decoder
    // has the last word there.
    if (std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "ID3", 3) == 0 ||
        (byte(0) == 0xFF && (byte(1) & 0xFE) == 0xF8))
        return Container::Native;
    if (std::memcmp(head, "OggS", 4) == 0)
        return Container::Ogg;
    return Container::None;
}

// One pass of libFLAC's stream decoder over a file, for its metadata or its whole audio.
class Decoding
{
public:
    explicit Decoding(const QString& path) : FFile(toFilesystemPath(path), std::ios::binary) {}
    ~Decoding()
    {
        // Still empty when start was not called or did not get as far as making a decoder.
        if (FDecoder != nullptr)
            FLAC__stream_decoder_delete(FDecoder);
    }
    // A copy would delete the same decoder twice, and libFLAC holds the address of this object for
    // its callbacks.
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    // Starts the decoder; false, with the problem, when the file is no FLAC stream.
    bool start(bool wantAudio, QString& problem)
    {
        if (!FFile.is_open()) {
            problem = QStringLiteral("The file cannot be read.");
            return false;
        }
        const Container container = containerOf(FFile);
        FDecoder = FLAC__stream_decoder_new();
        if (container == Container::None || FDecoder == nullptr) {
            problem = QStringLiteral("The file is not FLAC audio.");
            return false;
        }
        FWantAudio = wantAudio;
        // libFLAC reports only STREAMINFO unless told otherwise, and these settings must be made
        // before the decoder is initialised.
        FLAC__stream_decoder_set_metadata_respond(FDecoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        FLAC__stream_decoder_set_metadata_respond(FDecoder, FLAC__METADATA_TYPE_PICTURE);
        // Passing this as client data is what lets the static callbacks find their object again
        // through self. A libFLAC built without Ogg support fails here and gives the same problem
        // text.
        const FLAC__StreamDecoderInitStatus status =
            container == Container::Ogg
                ? FLAC__stream_decoder_init_ogg_stream(FDecoder, &onRead, &onSeek, &onTell, &onLength, &onEof,
                                                       &onWrite, &onMetadata, &onError, this)
                : FLAC__stream_decoder_init_stream(FDecoder, &onRead, &onSeek, &onTell, &onLength, &onEof,
                                                   &onWrite, &onMetadata, &onError, this);
        if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            problem = QStringLiteral("The file is not FLAC audio.");
            return false;
        }
        return true;
    }

    bool metadata(QString& problem)
    {
        // libFLAC can report an error through onError and still return true, so FError is asked as
        // well.
        if (!FLAC__stream_decoder_process_until_end_of_metadata(FDecoder) || FError) {
            problem = QStringLiteral("The file is damaged.");
            return false;
        }
        return true;
    }

    bool audio(QString& problem)
    {
        // Reads the metadata on its way, so metadata need not be called before. After an error
        // libFLAC looks for the next frame and goes on, which would leave a digest with gaps; a
        // stream without frames would give the digest of no samples. Both count as damage.
        if (!FLAC__stream_decoder_process_until_end_of_stream(FDecoder) || FError || FFrames == 0) {
            problem = QStringLiteral("The file is damaged.");
            return false;
        }
        return true;
    }

    QString tagDigest() const { return QString::fromLatin1(FTags.result().toHex()); }
    QString audioMd5() const { return QString::fromLatin1(FAudio.result().toHex()); }
    const QString& storedMd5() const { return FStoredMd5; }
    std::int64_t audioStart() const { return FAudioStart; }

private:
    static Decoding& self(void* data) { return *static_cast<Decoding*>(data); }

    static FLAC__StreamDecoderReadStatus onRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                size_t* bytes, void* data)
    {
        std::ifstream& file = self(data).FFile;
        file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(*bytes));
        *bytes = static_cast<size_t>(file.gcount());
        // The last read is usually short and already sets eof, but its bytes still have to be
        // handed over. The end is reported by the next call, which gets none.
        if (*bytes > 0)
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        return file.eof() ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                          : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    static FLAC__StreamDecoderSeekStatus onSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        std::ifstream& file = self(data).FFile;
        // A read that reached the end leaves the stream failed, and seekg would not work until
        // that is cleared.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        return file ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus onTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        const std::streamoff position = self(data).FFile.tellg();
        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(position);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus onLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                    void* data)
    {
        std::ifstream& file = self(data).FFile;
        const std::streamoff position = file.tellg();
        file.seekg(0, std::ios::end);
        const std::streamoff end = file.tellg();
        // The decoder goes on reading where it was, so the position is put back.
        file.seekg(position);
        if (end < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
        *length = static_cast<FLAC__uint64>(end);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool onEof(const FLAC__StreamDecoder*, void* data) { return self(data).FFile.eof(); }

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const channels[], void* data)
    {
        Decoding& decoding = self(data);
        // A pass for the metadata alone has no use for samples and ends at the first frame that is
        // handed over.
        if (!decoding.FWantAudio)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        ++decoding.FFrames;
        // Rounded up to whole bytes: 16 bits take 2, 20 and 24 bits take 3.
        const unsigned width = (frame->header.bits_per_sample + 7) / 8;
        QByteArray bytes;
        // A stereo block of 4096 samples at 16 bits makes 4096 * 2 * 2 = 16384 bytes.
        bytes.resize(static_cast<qsizetype>(frame->header.blocksize) * frame->header.channels * width);
        char* out = bytes.data();
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned channel = 0; channel < frame->header.channels; ++channel) {
                // Samples go out interleaved by channel, low byte first, as the MD5 in STREAMINFO
                // is defined, so the two can be compared. The unsigned type makes the shifts plain
                // for negative values: -2 at 16 bits becomes FE FF.
                const auto sample = static_cast<std::uint32_t>(channels[channel][i]);
                for (unsigned b = 0; b < width; ++b)
                    *out++ = static_cast<char>((sample >> (8 * b)) & 0xFF);
            }
        decoding.FAudio.addData(bytes);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onMetadata(const FLAC__StreamDecoder* decoder, const FLAC__StreamMetadata* block, void* data)
    {
        Decoding& decoding = self(data);
        // Overwritten at each reported block, so in the end it holds the position behind the last
        // of them.
        FLAC__uint64 position = 0;
        if (FLAC__stream_decoder_get_decode_position(decoder, &position))
            decoding.FAudioStart = static_cast<std::int64_t>(position);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const QByteArray md5(reinterpret_cast<const char*>(block->data.stream_info.md5sum), 16);
            // Sixteen zero bytes mean that the encoder stored no checksum; FStoredMd5 then stays
            // empty.
            if (md5 != QByteArray(16, '\0'))
                decoding.FStoredMd5 = QString::fromLatin1(md5.toHex());
        } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
                // The letters C and P keep a comment from hashing like part of a picture. Comments
                // count in file order, so reordering them changes the digest, while the vendor
                // string is left out and does not.
                decoding.FTags.addData(QByteArrayView("C", 1));
                addSized(decoding.FTags, comments.comments[i].entry, comments.comments[i].length);
            }
        } else if (block->type == FLAC__METADATA_TYPE_PICTURE) {
            const FLAC__StreamMetadata_Picture& picture = block->data.picture;
            decoding.FTags.addData(QByteArrayView("P", 1));
            // Of a picture the type, MIME type, description and data count; its width, height and
            // colour depth do not.
            addSized(decoding.FTags, &picture.type, sizeof picture.type);
            addSized(decoding.FTags, picture.mime_type, static_cast<quint32>(qstrlen(picture.mime_type)));
            addSized(decoding.FTags, picture.description,
                     static_cast<quint32>(qstrlen(reinterpret_cast<const char*>(picture.description))));
            addSized(decoding.FTags, picture.data, picture.data_length);
        }
    }

    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        self(data).FError = true;
    }

    QCryptographicHash FTags{QCryptographicHash::Sha1};
    QCryptographicHash FAudio{QCryptographicHash::Md5};
    QString FStoredMd5;
    std::int64_t FAudioStart = 0;
    std::ifstream FFile;
    FLAC__StreamDecoder* FDecoder = nullptr;
    bool FWantAudio = false;
    bool FError = false;
    std::int64_t FFrames = 0;
};

} // namespace

SourceFacts readSourceFacts(const QString& flacPath)
{
    SourceFacts facts;
    FileIdentity identity;
    // Follows a link, so size, time and number are those of the file that is decoded. They are
    // asked before the decoding, so a change during it leaves the older time in stat.
    if (!fileIdentity(flacPath, true, identity)) {
        facts.problem = QStringLiteral("The file cannot be read.");
        return facts;
    }
    Decoding decoding(flacPath);
    if (!decoding.start(false, facts.problem) || !decoding.metadata(facts.problem))
        return facts;
    facts.storedMd5 = decoding.storedMd5();
    facts.tagDigest = decoding.tagDigest();
    // A file of 30000000 bytes whose last reported block ends at 8000 gives 29992000 as the first
    // part, followed by the time and the file number.
    facts.stat = QStringLiteral("%1:%2:%3")
                     .arg(identity.size - decoding.audioStart())
                     .arg(identity.modified)
                     .arg(identity.number);
    return facts;
}

// Empty, with the problem, when the file cannot be opened or any part of it is damaged; a digest
// of the readable rest is not given.
QString decodeAudioMd5(const QString& flacPath, QString& problem)
{
    Decoding decoding(flacPath);
    if (!decoding.start(true, problem) || !decoding.audio(problem))
        return {};
    return decoding.audioMd5();
}

Mp3Mark readMp3Mark(const QString& mp3Path)
{
    const QByteArray name = encodeFileName(mp3Path);
    // The false spares TagLib from working out the audio properties, which the marks do not need.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    QList<std::pair<QString, QString>> frames;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX")) {
        const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        // In TagLib's field list of such a frame the description comes first and the value second,
        // so a frame with fewer than two fields has no value to take.
        if (text != nullptr && text->fieldList().size() >= 2)
            frames.append({QString::fromStdString(text->description().to8Bit(true)),
                           QString::fromStdString(text->fieldList()[1].to8Bit(true))});
    }
    return markOf(frames);
}

Mp3Mark markOf(const QList<std::pair<QString, QString>>& frames)
{
    Mp3Mark mark;
    // Pairs each frame description with the member it fills. Other descriptions are ignored, a
    // mark without a frame stays empty, and of two frames with the same description the later one
    // wins.
    const QList<std::pair<const QString*, QString*>> fields = {
        {&MarkCopy, &mark.copy},
        {&MarkPath, &mark.path},
        {&MarkSource, &mark.source},
        {&MarkAudioMd5, &mark.audioMd5},
        {&MarkTagDigest, &mark.tagDigest},
        {&MarkSettings, &mark.settings},
        {&MarkSourceStat, &mark.sourceStat},
        {&MarkMadeFrom, &mark.madeFrom},
    };
    for (const auto& [description, value] : frames)
        for (const auto& [key, field] : fields)
            if (description == *key)
                *field = value;
    // Only the two paths were encoded by marksFor, so only they are decoded; the other marks are
    // plain text.
    mark.path = pathFromMark(mark.path);
    mark.source = pathFromMark(mark.source);
    return mark;
}

// An ordinary path stays readable in the tag. The slash is left unencoded, so the folders can
// still be made out in an encoded one.
QString markPathText(const QString& path)
{
    if (!hasEscapedBytes(path) && !path.startsWith(BytesPrefix))
        return path;
    return BytesPrefix + QString::fromLatin1(encodeFileName(path).toPercentEncoding("/"));
}

// Every mark written here is read back by markOf, which also knows MarkMadeFrom, a mark not set
// here. audioMd5 is passed on its own because facts.storedMd5 may be empty.
QList<std::pair<QString, QString>> marksFor(const QString& copyId, const QString& mp3Path,
                                            const QString& relativeSource, const SourceFacts& facts,
                                            const QString& audioMd5, const QString& settings)
{
    return {
        {MarkCopy, copyId},
        {MarkPath, markPathText(mp3Path)},
        {MarkSource, markPathText(relativeSource)},
        {MarkAudioMd5, audioMd5},
        {MarkTagDigest, facts.tagDigest},
        {MarkSettings, settings},
        {MarkSourceStat, facts.stat},
    };
}
