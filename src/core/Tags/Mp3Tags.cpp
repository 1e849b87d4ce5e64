/*
 * Replaces the tags of an already open MP3 through TagLib. A duplicate of the descriptor carries
 * the stream that the MPEG file works on; a new ID3v2 tag is filled from the FLAC file's
 * properties when asked, then with the caller's pairs, and saved. The duplicate shares its file
 * position with fd, so the caller's position can move.
 */
#include "Mp3Tags.h"

#include "NativePath.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

TagLib::String toTagLib(const QString& text)
{
    // Without the explicit UTF8, TagLib would take the bytes as Latin-1.
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

} // namespace

bool writeMp3Tags(int fd, const QString& flacPath, const Mp3TagOptions& options, QStringList& warnings,
                  QString& reason)
{
    Q_UNUSED(warnings);
    // TagLib closes the descriptor it is given; the caller's stays open.
    const int own = ::dup(fd);
    if (own < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    TagLib::FileStream stream(own, false);
    if (!stream.isOpen() || stream.readOnly()) {
        reason = QStringLiteral("the MP3 file cannot be opened for writing");
        return false;
    }
    // The file only borrows the stream, which is declared first so that it is destroyed last.
    TagLib::MPEG::File mp3(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!mp3.isValid()) {
        reason = QStringLiteral("the MP3 file cannot be read");
        return false;
    }
    mp3.strip(TagLib::MPEG::File::AllTags);
    TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
    if (options.sourceTags) {
        const QByteArray name = encodeFileName(flacPath);
        TagLib::FLAC::File flac(name.constData(), false);
        if (flac.isValid())
            tag->setProperties(flac.properties());
    }
    // Added after setProperties, which would drop text frames that its map does not hold.
    for (const auto& [description, value] : options.userText) {
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(toTagLib(description));
        frame->setText(toTagLib(value));
        // The tag now owns the frame and deletes it.
        tag->addFrame(frame);
    }
    if (!mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                  options.id3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4)) {
        reason = QStringLiteral("the tags cannot be written");
        return false;
    }
    return true;
}
