#include "tags/Tags/TagStream.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// TagLib's stream interface over a C runtime descriptor. TagLib's own file stream cannot take a
// descriptor on Windows, and opening the file again by its name fails while the conversion
// holds it for writing. A failed read leaves the block short, which TagLib takes for a damaged
// file; a failed write or truncation is kept for failure().
class DescriptorStream final : public TagStream
{
public:
    explicit DescriptorStream(int fd) : FDescriptor(fd) {}

    TagLib::FileName name() const override { return TagLib::FileName(L""); }
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    long tell() const override { return static_cast<long>(_lseeki64(FDescriptor, 0, SEEK_CUR)); }
    long length() override { return static_cast<long>(_filelengthi64(FDescriptor)); }
    QString failure() const override { return FFailure; }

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
        // Nothing more is written once a write failed: what follows would land behind a gap.
        unsigned int done = 0;
        while (FFailure.isEmpty() && done < data.size()) {
            const int count =
                _write(FDescriptor, data.data() + done, std::min(data.size() - done, ChunkSize));
            if (count <= 0) {
                FFailure = QString::fromLocal8Bit(std::strerror(count < 0 ? errno : ENOSPC));
                return;
            }
            done += static_cast<unsigned int>(count);
        }
    }

    void seek(long offset, Position p) override
    {
        const int whence = p == Beginning ? SEEK_SET : p == Current ? SEEK_CUR : SEEK_END;
        _lseeki64(FDescriptor, offset, whence);
    }

    void truncate(long length) override
    {
        if (const errno_t error = _chsize_s(FDescriptor, length); error != 0 && FFailure.isEmpty())
            FFailure = QString::fromLocal8Bit(std::strerror(error));
    }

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
    QString FFailure;
};

} // namespace

Result<std::unique_ptr<TagStream>> openTagStream(int fd)
{
    if (_filelengthi64(fd) < 0 || _filelengthi64(fd) > LONG_MAX)
        return Failure{QString::fromLocal8Bit(std::strerror(errno))};
    return std::unique_ptr<TagStream>(std::make_unique<DescriptorStream>(fd));
}
