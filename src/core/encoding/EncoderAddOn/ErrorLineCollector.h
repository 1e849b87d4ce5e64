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
    const std::string& lastLine() const { return FLast; }

private:
    void endLine();

    std::string FCurrent;
    std::string FLast;
};
