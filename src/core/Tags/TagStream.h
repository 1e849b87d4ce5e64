#pragma once

// TagLib's view of an MP3 file the conversion holds open, so that its tags are written through
// the descriptor, never through a name another user could swap. One implementation per platform:
// TagLib's own file stream on a copy of the descriptor on POSIX systems; on Windows, where
// TagLib cannot take a descriptor, a stream of ours over the C runtime's descriptor.

#include <taglib/tiostream.h>

#include <QString>

#include <memory>

// A read-write stream on the file that fd is open on; the caller keeps fd open until the stream is
// gone, and the stream moves fd's position. Null, with the reason, when none can be made.
std::unique_ptr<TagLib::IOStream> openTagStream(int fd, QString& reason);
