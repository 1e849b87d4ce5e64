#pragma once

// Keeps the last non-blank line of an encoder's error output, which is what it has to say about
// a failure. Lines end with "\n" or "\r" (encoders redraw their progress line with "\r").

#include <cstddef>
#include <string>

class ErrorLineCollector
{
public:
    void feed(const char* data, std::size_t length);
    // Ends the output: a last line without a line end counts too.
    void finish();
    // Copies the last line, cut at a character boundary to fit, into a buffer of size bytes.
    void copyTo(char* buffer, std::size_t size) const;

private:
    void endLine();

    std::string FCurrent;
    std::string FLast;
};
