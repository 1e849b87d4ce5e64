#pragma once

// TagLib's view of an MP3 file the conversion holds open, so that its tags are written through
// the descriptor, never through a name another user could swap. One implementation per platform,
// both a stream of ours over the descriptor: TagLib cannot take a descriptor on Windows, and its
// own file stream moves what follows a grown tag by reading back, through the same open, blocks
// it has just written, which fusefat reads wrong (TemporaryOutput::reopen). Ours reads what
// follows into memory first and then writes the tag and it in one pass from the start: a file
// is only read before anything was written through the stream. MP3 files are small enough for
// that.

#include "platform/Result/Result.h"

#include <taglib/tiostream.h>

#include <QString>

#include <memory>

class TagStream : public TagLib::IOStream
{
public:
    // The system's reason for the first write or truncation the file refused; empty while none
    // was (TagLib's stream interface has no way to report one, and saves on regardless).
    virtual QString failure() const = 0;
};

// A read-write stream on the file that fd is open on; the caller keeps fd open until the stream is
// gone, and the stream moves fd's position. Fails, with the reason, when none can be made.
Result<std::unique_ptr<TagStream>> openTagStream(int fd);
