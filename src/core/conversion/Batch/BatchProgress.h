#pragma once

#include <QList>

#include <cstdint>
#include <optional>

// The progress of one batch, for whoever shows it: the window's bars and the command line's live
// line. It takes the sources' on-disk sizes once, when the batch begins, and then the decoded
// position of every running file; a file's share of its size counts as done. Percentages are
// rounded to the nearest integer, a half going to the even neighbour.
class BatchProgress
{
public:
    explicit BatchProgress(QList<std::int64_t> sizes = {});

    // A source measured again as its conversion starts: it may have grown or shrunk since the
    // batch began. The total stays what was measured then.
    void setSize(int index, std::int64_t size);
    void fileStarted(int index);
    // Decoded position of length bytes; length 0 when the decoder does not tell it.
    void fileProgress(int index, std::int64_t position, std::int64_t length);
    // Converted or not, the file's whole size counts as done.
    void fileFinished(int index);
    // Stopped by a cancel before its end: it is no longer running, and neither counts as finished
    // nor adds to what is done.
    void fileStopped(int index);

    int fileCount() const { return static_cast<int>(FSizes.size()); }
    int finishedCount() const { return FFinished; }
    std::int64_t totalBytes() const { return FTotal; }
    // The sizes of the finished files and the shares of the running ones.
    std::int64_t doneBytes() const;
    // The running files, in the order they started.
    QList<int> running() const;

    // The file's decoded part in percent; none while its length is unknown. Not clamped.
    std::optional<std::int64_t> filePercentage(int index) const;
    // Done of total in percent, 0 when nothing was measured; not clamped (grown sources pass 100).
    std::int32_t overallPercentage() const;

private:
    struct File
    {
        std::int64_t size = 0;
        std::int64_t position = 0;
        std::int64_t length = 0;
        bool running = false;
    };

    std::int64_t share(const File& file) const;

    QList<File> FSizes;
    QList<int> FStartOrder;
    std::int64_t FTotal = 0;
    std::int64_t FFinishedBytes = 0;
    int FFinished = 0;
};
