/*
 * Reads what a source file says about itself and what an MP3 recorded about its source.
 * readSourceFacts asks the FLAC metadata reader first and turns to the PCM tag reader for a file
 * that is not FLAC; neither way decodes audio. decodeAudioMd5 does, through AudioDigest for FLAC
 * and streamAudioMd5 for the rest. For the MP3, marksFor builds the frames, and readMp3UserText
 * with markOf reads them back. The digests end up in those frames, so a change in what is hashed,
 * or in its order, makes new ones differ from those already written.
 */
#include "library/Mirror/MirrorMarks.h"

#include "audio/FlacMetadata/FlacMetadata.h"
#include "audio/FlacMetadata/OpenFile.h"
#include "conversion/FileAdmission/SourceSummary.h"
#include "library/Mirror/MirrorFileSystem.h"
#include "library/Mirror/StreamAudioDigest.h"
#include "platform/Paths/NativePath.h"
#include "tags/Tags/PcmFileTags.h"

#include <FLAC/stream_decoder.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <QCryptographicHash>
#include <QtEndian>

#include <cstdio>

namespace {

// A path with bytes that are not UTF-8 is kept as those bytes, percent-encoded after this prefix,
// so that it reads back exactly; a text path that itself starts so is encoded the same way.
const QString BytesPrefix = QStringLiteral("bytes:");

// The inverse of markPathText: "bytes:Music/%E9.flac" gives back the name with the single byte E9,
// while text without the prefix is returned as it is.
QString pathFromMark(const QString& text)
{
    if (!text.startsWith(BytesPrefix))
        return text;
    return decodeFileName(QByteArray::fromPercentEncoding(text.mid(BytesPrefix.size()).toLatin1()));
}

// The length goes in before the data, so that the borders between fields count: without it "ab",
// "c" and "a", "bc" would hash alike. Its byte order is fixed, so the length hashes the same on
// every machine.
void addSized(QCryptographicHash& hash, const void* data, quint32 length)
{
    const quint32 size = qToLittleEndian(length);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(QByteArrayView(static_cast<const char*>(data), length));
}

// No problem gives an empty text, which SourceFacts::readable() takes as readable.
QString problemText(quenby::flac::MetadataProblem problem)
{
    switch (problem) {
    case quenby::flac::MetadataProblem::None:
        break;
    case quenby::flac::MetadataProblem::CannotOpen:
        return QStringLiteral("The file cannot be read.");
    case quenby::flac::MetadataProblem::NotFlac:
        return QStringLiteral("The file is not FLAC audio.");
    case quenby::flac::MetadataProblem::Damaged:
        return QStringLiteral("The file is damaged.");
    }
    return {};
}

// The MD5 of a whole stream's audio, decoded by libFLAC from a file the metadata reader takes.
class AudioDigest
{
public:
    // The file is borrowed: the caller opens and closes it, and must keep it open while this
    // object lives. An object serves one run, since its hash, its counters and its decoder are not
    // reset.
    explicit AudioDigest(std::FILE* file) : FFile(file) {}
    ~AudioDigest()
    {
        if (FDecoder != nullptr)
            FLAC__stream_decoder_delete(FDecoder);
    }
    // A copy would delete the same decoder again, and libFLAC holds the address of this object for
    // its callbacks.
    AudioDigest(const AudioDigest&) = delete;
    AudioDigest& operator=(const AudioDigest&) = delete;

    // The MD5 in hex; empty, with the problem, when the audio cannot be decoded whole.
    QString run(QString& problem)
    {
        const quenby::flac::Container container = quenby::flac::probeContainer(FFile);
        // Probing may have moved the file position, and the decoder has to start at the first
        // byte.
        if (container == quenby::flac::Container::None || std::fseek(FFile, 0, SEEK_SET) != 0) {
            problem = problemText(quenby::flac::MetadataProblem::NotFlac);
            return {};
        }
        // The seek, tell and length callbacks are left null below, so the decoder can only read
        // forward, which is enough for one pass over the whole stream.
        FDecoder = FLAC__stream_decoder_new();
        const bool ogg = container == quenby::flac::Container::Ogg;
        if (FDecoder == nullptr ||
            (ogg ? FLAC__stream_decoder_init_ogg_stream(FDecoder, &onRead, nullptr, nullptr, nullptr, &onEof,
                                                        &onWrite, nullptr, &onError, this)
                 : FLAC__stream_decoder_init_stream(FDecoder, &onRead, nullptr, nullptr, nullptr, &onEof,
                                                    &onWrite, nullptr, &onError, this)) !=
                FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            problem = problemText(quenby::flac::MetadataProblem::NotFlac);
            return {};
        }
        // All three checks are needed. libFLAC can report a bad frame to onError, go on and still
        // return true, and a stream without a single frame would otherwise give the MD5 of no
        // bytes.
        if (!FLAC__stream_decoder_process_until_end_of_stream(FDecoder) || FError || FFrames == 0) {
            problem = problemText(quenby::flac::MetadataProblem::Damaged);
            return {};
        }
        return QString::fromLatin1(FAudio.result().toHex());
    }

private:
    static AudioDigest& self(void* data) { return *static_cast<AudioDigest*>(data); }

    static FLAC__StreamDecoderReadStatus onRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                size_t* bytes, void* data)
    {
        // On entry *bytes is the room in the buffer, on return the count read. With 100 bytes left
        // of 8192 asked for, this call returns 100 and continues; the next reads 0 and reports the
        // end, or aborts if the read failed.
        std::FILE* file = self(data).FFile;
        *bytes = std::fread(buffer, 1, *bytes, file);
        if (*bytes > 0)
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        return std::ferror(file) != 0 ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                      : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__bool onEof(const FLAC__StreamDecoder*, void* data)
    {
        return std::feof(self(data).FFile) != 0;
    }

    // Each sample in its own width, little-endian, channels interleaved: the form of the MD5 a
    // FLAC stream records, so that the two compare.
    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const channels[], void* data)
    {
        AudioDigest& digest = self(data);
        ++digest.FFrames;
        // Rounds up to whole bytes: 16 bits give 23 / 8 = 2, 20 bits give 27 / 8 = 3, and 24 bits
        // give 31 / 8 = 3.
        const unsigned width = (frame->header.bits_per_sample + 7) / 8;
        QByteArray bytes;
        // The exact size the loops below fill: 4096 samples in 2 channels of 2 bytes take 16384
        // bytes.
        bytes.resize(static_cast<qsizetype>(frame->header.blocksize) * frame->header.channels * width);
        char* out = bytes.data();
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned channel = 0; channel < frame->header.channels; ++channel) {
                // Unsigned, so that shifting a negative sample is plain bit work: -2 in 16 bits is
                // written as FE FF.
                const auto sample = static_cast<std::uint32_t>(channels[channel][i]);
                for (unsigned b = 0; b < width; ++b)
                    *out++ = static_cast<char>((sample >> (8 * b)) & 0xFF);
            }
        digest.FAudio.addData(bytes);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        // Only noted here, since the decoder may carry on after it; run() turns it into a failure
        // at the end.
        self(data).FError = true;
    }

    std::FILE* FFile;
    FLAC__StreamDecoder* FDecoder = nullptr;
    QCryptographicHash FAudio{QCryptographicHash::Md5};
    std::int64_t FFrames = 0;
    bool FError = false;
};

// The tag digest and stat of a WAV or AIFF file: no MD5 is stored there, so its audio counts as
// unchanged while its size, time and number stand, and is decoded otherwise.
SourceFacts pcmSourceFacts(const QString& path, const FileIdentity& identity)
{
    SourceFacts facts;
    const PcmFileTags tags = readPcmFileTags(Path(path), true);
    // The FLAC reader has already turned the file down, so a failure here means that no reader
    // takes it.
    if (!tags.readable) {
        facts.problem = QStringLiteral("The file is neither FLAC, WAV nor AIFF audio.");
        return facts;
    }
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (const auto& [key, value] : tags.comments) {
        // Joined as "key=value", the form a Vorbis comment has in a FLAC file, and hashed in the
        // same way as there.
        const QByteArray comment = (key + u'=' + value).toUtf8();
        // The letter tells a comment from a picture, so that the fields of one kind cannot pass
        // for the other's.
        digest.addData(QByteArrayView("C", 1));
        addSized(digest, comment.data(), static_cast<quint32>(comment.size()));
    }
    for (const SourcePicture& picture : tags.pictures) {
        digest.addData(QByteArrayView("P", 1));
        addSized(digest, &picture.type, sizeof picture.type);
        addSized(digest, picture.mimeType.data(), static_cast<quint32>(picture.mimeType.size()));
        const QByteArray description = picture.description.toUtf8();
        addSized(digest, description.data(), static_cast<quint32>(description.size()));
        addSized(digest, picture.data.data(), static_cast<quint32>(picture.data.size()));
    }
    facts.tagDigest = QString::fromLatin1(digest.result().toHex());
    // The same three parts, in the same order, as readSourceFacts gives for FLAC, but with the
    // audio size that the tag reader reports.
    facts.stat = QStringLiteral("%1:%2:%3").arg(tags.audioBytes).arg(identity.modified).arg(identity.number);
    return facts;
}

} // namespace

SourceFacts readSourceFacts(const QString& flacPath, SourceSummary* summary)
{
    using namespace quenby::flac;
    SourceFacts facts;
    FileIdentity identity;
    // Taken before the metadata is read: if the file is rewritten in between, the stat still holds
    // the earlier time and does not match the new file.
    if (!fileIdentity(flacPath, true, identity)) {
        facts.problem = problemText(MetadataProblem::CannotOpen);
        return facts;
    }
    const Metadata metadata = readMetadata(encodeFileName(flacPath).constData(), PictureChoice::Read);
    // Leaves before summary is written, so for a WAV or AIFF file the caller's summary stays as it
    // was.
    if (metadata.problem == MetadataProblem::NotFlac)
        return pcmSourceFacts(flacPath, identity);
    // Filled before the check for readable metadata, so a damaged FLAC file gets a summary too.
    if (summary != nullptr)
        *summary = summarizeSource(metadata);
    if (!metadata.readable()) {
        facts.problem = problemText(metadata.problem);
        return facts;
    }
    // Without a recorded MD5 storedMd5 stays empty; otherwise its 16 bytes become 32 hex digits.
    if (metadata.streamInfo && metadata.streamInfo->hasAudioMd5())
        facts.storedMd5 = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(metadata.streamInfo->audioMd5.data()), 16).toHex());
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // The order counts: the same comments in another order give another digest.
    for (const std::string& comment : metadata.comments) {
        digest.addData(QByteArrayView("C", 1));
        addSized(digest, comment.data(), static_cast<quint32>(comment.size()));
    }
    for (const Picture& picture : metadata.pictures) {
        digest.addData(QByteArrayView("P", 1));
        // Each field of the picture goes in by itself, so a changed type or description alone
        // changes the digest, even with the same image data.
        addSized(digest, &picture.type, sizeof picture.type);
        addSized(digest, picture.mimeType.data(), static_cast<quint32>(picture.mimeType.size()));
        addSized(digest, picture.description.data(), static_cast<quint32>(picture.description.size()));
        addSized(digest, picture.data.data(), static_cast<quint32>(picture.data.size()));
        facts.frontCover = facts.frontCover || picture.type == 3;
    }
    facts.tagDigest = QString::fromLatin1(digest.result().toHex());
    // Ogg FLAC does not tell where its audio starts: there the whole file counts.
    const auto audioStart = static_cast<std::int64_t>(metadata.audioStart.value_or(0));
    // The metadata in front of the audio is taken off: a file of 30000000 bytes whose audio starts
    // at 8192 counts as 29991808.
    facts.stat = QStringLiteral("%1:%2:%3")
                     .arg(identity.size - audioStart)
                     .arg(identity.modified)
                     .arg(identity.number);
    return facts;
}

QString decodeAudioMd5(const QString& flacPath, QString& problem)
{
    std::FILE* file = quenby::flac::openFile(encodeFileName(flacPath).constData());
    if (file == nullptr) {
        problem = problemText(quenby::flac::MetadataProblem::CannotOpen);
        return {};
    }
    const bool flac = quenby::flac::probeContainer(file) != quenby::flac::Container::None;
    // The handle is closed first, because streamAudioMd5 takes the path and not this file.
    if (!flac) {
        std::fclose(file);
        return streamAudioMd5(flacPath, problem);
    }
    std::rewind(file);
    // The AudioDigest is a temporary that ends with this statement, so its decoder is gone before
    // the file under it is closed.
    const QString md5 = AudioDigest(file).run(problem);
    std::fclose(file);
    return md5;
}

QList<std::pair<QString, QString>> readMp3UserText(const QString& mp3Path)
{
    const QByteArray name = encodeFileName(mp3Path);
    // false leaves out the audio properties, as only the tag is wanted.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    QList<std::pair<QString, QString>> frames;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX")) {
        const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        // The first field of a TXXX frame is its description, so the value is at index 1, and a
        // frame with fewer than two fields has none. Repeated descriptions all stay in the list,
        // in the tag's order.
        if (text != nullptr && text->fieldList().size() >= 2)
            frames.append({QString::fromStdString(text->description().to8Bit(true)),
                           QString::fromStdString(text->fieldList()[1].to8Bit(true))});
    }
    return frames;
}

Mp3Mark readMp3Mark(const QString& mp3Path)
{
    return markOf(readMp3UserText(mp3Path));
}

Mp3Mark markOf(const QList<std::pair<QString, QString>>& frames)
{
    Mp3Mark mark;
    // Ties each description to the field it fills. A mark missing from this table is never read
    // back, and frames with other descriptions are passed over.
    const QList<std::pair<const QString*, QString*>> fields = {
        {&MarkCopy, &mark.copy},
        {&MarkPath, &mark.path},
        {&MarkSource, &mark.source},
        {&MarkAudioMd5, &mark.audioMd5},
        {&MarkTagDigest, &mark.tagDigest},
        {&MarkSettings, &mark.settings},
        {&MarkSourceStat, &mark.sourceStat},
        {&MarkMadeFrom, &mark.madeFrom},
        {&MarkAppliedGain, &mark.appliedGain},
    };
    // If a description is repeated, the last value stays, whereas markValue returns the first.
    for (const auto& [description, value] : frames)
        for (const auto& [key, field] : fields)
            if (description == *key)
                *field = value;
    // Decoded after the loop, so that each path is decoded exactly once, however many frames named
    // it.
    mark.path = pathFromMark(mark.path);
    mark.source = pathFromMark(mark.source);
    return mark;
}

// Gives the value as the frame spells it: a path is not decoded here, as markOf does.
QString markValue(const QList<std::pair<QString, QString>>& marks, const QString& description)
{
    for (const auto& [name, value] : marks)
        if (name == description)
            return value;
    return {};
}

QString markPathText(const QString& path)
{
    if (!hasEscapedBytes(path) && !path.startsWith(BytesPrefix))
        return path;
    // Slashes stay readable, and all else but letters, digits and "-._~" is encoded. A path
    // "bytes:x" becomes "bytes:bytes%3Ax", which pathFromMark turns back into "bytes:x".
    return BytesPrefix + QString::fromLatin1(encodeFileName(path).toPercentEncoding("/"));
}

QList<std::pair<QString, QString>> marksFor(const QString& copyId, const QString& mp3Path,
                                            const QString& relativeSource, const SourceFacts& facts,
                                            const QString& audioMd5, const QString& settings)
{
    // The applied gain and the made-from digest, which markOf also reads, are not among these.
    // Both paths go through markPathText, as markOf expects.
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
