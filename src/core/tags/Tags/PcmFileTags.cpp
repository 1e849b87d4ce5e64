/*
 * Reads a WAV or AIFF file through TagLib into one PcmFileTags: its comments, its pictures if
 * asked for, and the size of its audio. The first bytes pick the TagLib reader; a file of neither
 * form, or one that reader finds invalid, gives the default result with readable false. The tags
 * are merged into one property map, then flattened into pairs of key and value. All of it is
 * copied into Qt types while the TagLib file object, which owns the tags, still lives.
 */
#include "tags/Tags/PcmFileTags.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <array>
#include <cstring>
#include <fstream>

namespace {

QString fromTagLib(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

void addComments(const TagLib::PropertyMap& properties, PcmFileTags& tags)
{
    // The map iterates in key order, which is what sorts the comments; a key with two values gives
    // two entries in a row.
    for (const auto& [key, values] : properties)
        for (const TagLib::String& value : values)
            // An empty value is no value, as for a FLAC file's comments.
            if (!value.isEmpty())
                tags.comments.append({fromTagLib(key), fromTagLib(value)});
}

void addPictures(const TagLib::ID3v2::Tag& tag, PcmFileTags& tags)
{
    for (TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture == nullptr)
            continue;
        // Kept in a local so that the bytes stay alive until QByteArray has copied them.
        const TagLib::ByteVector data = picture->picture();
        tags.pictures.append({static_cast<std::uint32_t>(picture->type()),
                              QByteArray::fromStdString(picture->mimeType().to8Bit()),
                              fromTagLib(picture->description()),
                              QByteArray(data.data(), static_cast<qsizetype>(data.size()))});
    }
}

// The tags of both chunks, the ID3 chunk's winning where both hold a key.
TagLib::PropertyMap mergedProperties(const TagLib::ID3v2::Tag* id3, const TagLib::RIFF::Info::Tag* info)
{
    TagLib::PropertyMap properties;
    if (id3 != nullptr)
        properties = id3->properties();
    // Keys are taken whole, values are not mixed: TITLE "A" in ID3 with TITLE "B" and ARTIST "C"
    // in INFO gives TITLE "A" and ARTIST "C".
    if (info != nullptr)
        for (const auto& [key, values] : info->properties())
            if (!properties.contains(key))
                properties.insert(key, values);
    return properties;
}

template <typename Properties> std::int64_t audioBytesOf(const Properties* properties)
{
    if (properties == nullptr)
        return 0;
    // Widened first, so that the product is worked out in 64 bits: 800,000,000 stereo frames of 24
    // bits are 4,800,000,000 bytes, more than 32 bits hold. Bits round up to whole bytes, so 12
    // bits count as 2.
    return std::int64_t{properties->sampleFrames()} * properties->channels() *
           ((properties->bitsPerSample() + 7) / 8);
}

enum class Form
{
    None,
    Wav,
    Aiff,
};

// Told by the file's first bytes: TagLib's WAV reader takes an AIFF file as valid too, and finds
// no tags in it.
Form formOf(const std::filesystem::path& name)
{
    std::ifstream file(name, std::ios::binary);
    std::array<char, 12> header{};
    // Fails for a file that cannot be opened and for one shorter than 12 bytes.
    if (!file.read(header.data(), header.size()))
        return Form::None;
    if (std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0)
        return Form::Wav;
    if (std::memcmp(header.data(), "FORM", 4) == 0 &&
        (std::memcmp(header.data() + 8, "AIFF", 4) == 0 || std::memcmp(header.data() + 8, "AIFC", 4) == 0))
        return Form::Aiff;
    return Form::None;
}

} // namespace

PcmFileTags readPcmFileTags(const Path& path, bool withPictures)
{
    const std::filesystem::path name = path.native();
    PcmFileTags tags;
    const Form form = formOf(name);
    if (form == Form::Wav) {
        TagLib::RIFF::WAV::File wav(name.c_str());
        if (!wav.isValid())
            return tags;
        tags.readable = true;
        // TagLib returns a tag object even when the file has no such chunk, so the has... calls
        // decide what counts as present.
        const TagLib::ID3v2::Tag* id3 = wav.hasID3v2Tag() ? wav.ID3v2Tag() : nullptr;
        addComments(mergedProperties(id3, wav.hasInfoTag() ? wav.InfoTag() : nullptr), tags);
        if (withPictures && id3 != nullptr)
            addPictures(*id3, tags);
        tags.audioBytes = audioBytesOf(wav.audioProperties());
        return tags;
    }
    if (form == Form::Aiff) {
        TagLib::RIFF::AIFF::File aiff(name.c_str());
        if (!aiff.isValid())
            return tags;
        tags.readable = true;
        const TagLib::ID3v2::Tag* id3 = aiff.hasID3v2Tag() ? aiff.tag() : nullptr;
        addComments(mergedProperties(id3, nullptr), tags);
        if (withPictures && id3 != nullptr)
            addPictures(*id3, tags);
        tags.audioBytes = audioBytesOf(aiff.audioProperties());
    }
    return tags;
}
