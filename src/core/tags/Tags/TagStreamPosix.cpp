#include "tags/Tags/TagStream.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// TagLib's stream interface over a descriptor. A failed read leaves the block short, which TagLib
// takes for a damaged file; a failed write or truncation is kept for failure().
//
// Writes go through an open of their own, made at the first: fusefat loses a write into a file's
// last, partly filled cluster through an open that has read that cluster (TemporaryOutput.h).
// It is opened through /proc, on the file itself, never by a name in its folder.
class DescriptorStream final : public TagStream
{
public:
    explicit DescriptorStream(int fd) : FDescriptor(fd) {}
    ~DescriptorStream() override
    {
        if (FWriter >= 0)
            ::close(FWriter);
    }
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    TagLib::FileName name() const override { return ""; }
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    long tell() const override { return static_cast<long>(::lseek(FDescriptor, 0, SEEK_CUR)); }
    long length() override
    {
        struct stat status = {};
        return ::fstat(FDescriptor, &status) == 0 ? static_cast<long>(status.st_size) : 0;
    }
    QString failure() const override { return FFailure; }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        TagLib::ByteVector data(static_cast<unsigned int>(std::min<unsigned long>(length, UINT_MAX)), 0);
        unsigned int done = 0;
        while (done < data.size()) {
            const ssize_t count = ::read(FDescriptor, data.data() + done, data.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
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
        const int writer = this->writer();
        const off_t at = ::lseek(FDescriptor, 0, SEEK_CUR);
        unsigned int done = 0;
        while (FFailure.isEmpty() && done < data.size()) {
            const ssize_t count = ::pwrite(writer, data.data() + done, data.size() - done, at + done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                FFailure = systemReason(count < 0 ? errno : ENOSPC);
                return;
            }
            done += static_cast<unsigned int>(count);
        }
        ::lseek(FDescriptor, at + done, SEEK_SET);
    }

    void seek(long offset, Position p) override
    {
        const int whence = p == Beginning ? SEEK_SET : p == Current ? SEEK_CUR : SEEK_END;
        ::lseek(FDescriptor, offset, whence);
    }

    void truncate(long length) override
    {
        int result;
        do
            result = ::ftruncate(writer(), length);
        while (result < 0 && errno == EINTR);
        if (result < 0 && FFailure.isEmpty())
            FFailure = systemReason(errno);
    }

    // Replaces REPLACE bytes at START with DATA, moving what follows: read whole before the first
    // write, then written in one pass behind DATA.
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override
    {
        if (data.size() == replace) {
            seek(static_cast<long>(start), Beginning);
            writeBlock(data);
            return;
        }
        const long oldLength = length();
        seek(static_cast<long>(start + replace), Beginning);
        const TagLib::ByteVector rest = readBlock(static_cast<unsigned long>(oldLength));
        seek(static_cast<long>(start), Beginning);
        writeBlock(data);
        writeBlock(rest);
        // Only ever shortened: fusefat refuses to lengthen a file by truncation.
        const long newLength = static_cast<long>(start + data.size() + rest.size());
        if (newLength < oldLength)
            truncate(newLength);
    }

    void removeBlock(unsigned long start, unsigned long length) override
    {
        insert(TagLib::ByteVector(), start, length);
    }

private:
    int writer()
    {
        if (FWriter < 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(FDescriptor);
            FWriter = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
        }
        // Without /proc, through the one open there is.
        return FWriter >= 0 ? FWriter : FDescriptor;
    }

    int FDescriptor;
    int FWriter = -1;
    QString FFailure;
};

} // namespace

Result<std::unique_ptr<TagStream>> openTagStream(int fd)
{
    struct stat status = {};
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode < 0 || ::fstat(fd, &status) != 0)
        return Failure{systemReason(errno)};
    if ((mode & O_ACCMODE) != O_RDWR || status.st_size > LONG_MAX)
        return Failure{QCoreApplication::translate("Mp3Tags", "the MP3 file cannot be opened for its tags")};
    return std::unique_ptr<TagStream>(std::make_unique<DescriptorStream>(fd));
}
