#include "TagStream.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// TagLib's stream interface over a C runtime descriptor. TagLib's own file stream cannot take a
// descriptor on Windows, and opening the file again by its name fails while the conversion
// holds it for writing. A failed read or write leaves the stream short, which TagLib reports as a
// failed save; the conversion then checks the file and fails it.
class DescriptorStream : public TagLib::IOStream
{
public:
    explicit DescriptorStream(int fd) : FDescriptor(fd) {}

    TagLib::FileName name() const override { return TagLib::FileName(L""); }
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    long tell() const override { return static_cast<long>(_lseeki64(FDescriptor, 0, SEEK_CUR)); }
    long length() override { return static_cast<long>(_filelengthi64(FDescriptor)); }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        TagLib::ByteVector data(static_cast<unsigned int>(length), 0);
        unsigned int done = 0;
        while (done < data.size()) {
            const int count = _read(FDescriptor, data.data() + done, std::min(data.size() - done, ChunkSize));
            if (count <= 0)
                break;
            done += static_cast<unsigned int>(count);
        }
        data.resize(done);
        return data;
    }

    void writeBlock(const TagLib::ByteVector& data) override
    {
        unsigned int done = 0;
        while (done < data.size()) {
            const int count =
                _write(FDescriptor, data.data() + done, std::min(data.size() - done, ChunkSize));
            if (count <= 0)
                return;
            done += static_cast<unsigned int>(count);
        }
    }

    void seek(long offset, Position p) override
    {
        const int whence = p == Beginning ? SEEK_SET : p == Current ? SEEK_CUR : SEEK_END;
        _lseeki64(FDescriptor, offset, whence);
    }

    void truncate(long length) override { _chsize_s(FDescriptor, length); }

    // Replaces REPLACE bytes at START with DATA, moving what follows; MP3 files are small enough
    // for the rest to be moved through memory.
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override
    {
        if (data.size() == replace) {
            seek(static_cast<long>(start), Beginning);
            writeBlock(data);
            return;
        }
        seek(static_cast<long>(start + replace), Beginning);
        const TagLib::ByteVector rest = readBlock(static_cast<unsigned long>(length()));
        seek(static_cast<long>(start), Beginning);
        writeBlock(data);
        writeBlock(rest);
        truncate(static_cast<long>(start + data.size() + rest.size()));
    }

    void removeBlock(unsigned long start, unsigned long length) override
    {
        insert(TagLib::ByteVector(), start, length);
    }

private:
    static constexpr unsigned int ChunkSize = 1U << 20;

    int FDescriptor;
};

} // namespace

std::unique_ptr<TagLib::IOStream> openTagStream(int fd, QString& reason)
{
    if (_filelengthi64(fd) < 0 || _filelengthi64(fd) > LONG_MAX) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<DescriptorStream>(fd);
}
