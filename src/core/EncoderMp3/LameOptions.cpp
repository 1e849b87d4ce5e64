#include "LameOptions.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// strtol and strtod as the program reads values: a value is whatever number the text starts with.
bool readInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    value = static_cast<int>(number);
    return end != text.c_str();
}

bool readDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str();
}

} // namespace

bool applyLameOptions(lame_t flags, const std::string& options, std::string& reason)
{
    std::vector<std::string> words;
    std::istringstream stream(options);
    for (std::string word; stream >> word;)
        words.push_back(word);

    // Every option takes one value, the next word.
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::string& option = words[i];
        const std::string value = i + 1 < words.size() ? words[i + 1] : std::string();
        if (option != "-V" && option != "-b" && option != "--abr" && option != "-q") {
            reason = "unrecognized option " + option;
            return false;
        }
        int intValue = 0;
        double doubleValue = 0;
        if (!(option == "-V" ? readDouble(value, doubleValue) : readInt(value, intValue))) {
            reason = "argument missing for '" + option + "'";
            return false;
        }
        if (option == "-V") {
            if (lame_get_VBR(flags) == vbr_off)
                lame_set_VBR(flags, vbr_default);
            lame_set_VBR_quality(flags, static_cast<float>(doubleValue));
        } else if (option == "-b") {
            lame_set_brate(flags, intValue);
            lame_set_VBR_min_bitrate_kbps(flags, lame_get_brate(flags));
        } else if (option == "--abr") {
            // Values from 8000 up are bits per second.
            if (intValue >= 8000)
                intValue = (intValue + 500) / 1000;
            intValue = intValue > 320 ? 320 : intValue < 8 ? 8 : intValue;
            lame_set_VBR(flags, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(flags, intValue);
        } else {
            lame_set_quality(flags, intValue);
        }
    }
    // The program analyses ReplayGain unless told not to, and writes tags itself.
    lame_set_findReplayGain(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
    return true;
}
