#include "encoding/EncoderAddOn/ErrorLineCollector.h"

#include <algorithm>

namespace {

// Longer lines are kept only up to this length; a line that long is not a message anyway.
constexpr std::size_t MaxLineLength = 4096;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

void ErrorLineCollector::feed(const char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r')
            endLine();
        else if (FCurrent.size() < MaxLineLength)
            FCurrent += c;
    }
}

void ErrorLineCollector::finish()
{
    endLine();
}

void ErrorLineCollector::endLine()
{
    const auto first = std::find_if_not(FCurrent.begin(), FCurrent.end(), isBlank);
    const auto last = std::find_if_not(FCurrent.rbegin(), FCurrent.rend(), isBlank).base();
    if (first < last)
        FLast.assign(first, last);
    FCurrent.clear();
}
