#pragma once

#include <QIODevice>

// Whether an MP3 file written by LAME is whole. An exit status of 0 proves little (a full disk in
// the last kilobytes, a killed encoder); but when LAME has written everything it goes back to its
// first frame, the Info (or Xing) frame, and records there the byte count of the MPEG stream. The
// file is whole when that count plus its tags (an ID3v2 tag in front, an ID3v1 tag of 128 bytes at
// the end) is its size; one with the count still 0 is not whole. At the lowest bitrates (8 to 56
// kbit/s) the first frame has no room for that frame and LAME leaves it out: then the file is whole
// when its frames, read one after another, end exactly at its end (or at an ID3v1 tag) and last at
// least SourceSeconds, the length of the audio that was encoded (a file cut between two frames).
bool isWholeLameStream(QIODevice& file, double sourceSeconds = 0);
