/*
 * Makes and recognises the names of scratch files, and limits a folder's cleanup to once per
 * process. makeTemporaryOutputName writes the pattern that parse takes apart again, so the two
 * must change together, and with them the companion names, which swap the temporary suffix for
 * their own. The salt, the counter and the set of folders already handled last as long as the
 * process and are shared by its threads.
 */
#include "conversion/Conversion/TemporaryOutput.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

namespace {

constexpr std::string_view Prefix = ".quenby-";
constexpr std::string_view TemporarySuffix = ".mp3.part";
constexpr std::string_view RecordSuffix = ".name";
constexpr std::string_view ProbeSuffix = ".probe";
// The characters a probe asks about; some disks refuse them in names.
constexpr std::string_view ProbeCharacters = "?:\"*<>|\\";

template <typename Char> bool endsWith(std::basic_string_view<Char> name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (name[name.size() - suffix.size() + i] != static_cast<Char>(suffix[i]))
            return false;
    }
    return true;
}

template <typename Char> bool isDigit(Char c)
{
    return c >= '0' && c <= '9';
}

// Lower case only, as the %016llx of makeTemporaryOutputName writes them.
template <typename Char> bool isHexDigit(Char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// Works on the native code units of either platform: the whole pattern is ASCII.
template <typename Char> ScratchName parse(std::basic_string_view<Char> name)
{
    ScratchName parsed;
    ScratchKind kind = ScratchKind::None;
    std::size_t stemEnd = 0;
    if (endsWith(name, TemporarySuffix)) {
        kind = ScratchKind::Temporary;
        stemEnd = name.size() - TemporarySuffix.size();
    } else if (endsWith(name, RecordSuffix)) {
        kind = ScratchKind::Reservation;
        stemEnd = name.size() - RecordSuffix.size();
    } else if (endsWith(name, ProbeSuffix) && name.size() > ProbeSuffix.size()) {
        const Char character = name[name.size() - ProbeSuffix.size() - 1];
        // The range is tested before narrowing: a wide 0x13A would otherwise be cut to 0x3A and
        // pass for a colon.
        if (character >= 0x80 || ProbeCharacters.find(static_cast<char>(character)) == std::string_view::npos)
            return parsed;
        kind = ScratchKind::Probe;
        stemEnd = name.size() - ProbeSuffix.size() - 1;
    } else {
        return parsed;
    }
    // On a slice as long as the prefix, endsWith tests for equality.
    if (name.size() < Prefix.size() || !endsWith(name.substr(0, Prefix.size()), Prefix))
        return parsed;
    // <process>-<host>-<unique>: decimal digits, 8 and 16 hexadecimal digits.
    std::size_t i = Prefix.size();
    long processId = 0;
    const std::size_t digits = i;
    // Ten digits at most: an eleventh would stand where the '-' is expected, and the name is
    // rejected.
    while (i < stemEnd && isDigit(name[i]) && i - digits < 10)
        processId = processId * 10 + (name[i++] - '0');
    if (i == digits || i >= stemEnd || name[i] != '-')
        return parsed;
    const std::size_t host = ++i;
    while (i < stemEnd && isHexDigit(name[i]))
        ++i;
    if (i - host != 8 || i >= stemEnd || name[i] != '-')
        return parsed;
    const std::size_t unique = ++i;
    while (i < stemEnd && isHexDigit(name[i]))
        ++i;
    if (i - unique != 16 || i != stemEnd)
        return parsed;
    // Filled in only once the whole name has matched; each earlier return leaves the kind None.
    // The stem is ASCII by now, so narrowing it loses nothing.
    parsed.kind = kind;
    parsed.processId = processId;
    for (std::size_t j = 0; j < stemEnd; ++j)
        parsed.stem += static_cast<char>(name[j]);
    parsed.madeHere = parsed.stem.substr(host, 8) == localHostPart();
    return parsed;
}

} // namespace

ScratchName parseScratchName(const std::filesystem::path& fileName)
{
    return parse(std::basic_string_view<std::filesystem::path::value_type>(fileName.native()));
}

bool isTemporaryOutputName(const std::filesystem::path& fileName)
{
    return parseScratchName(fileName).kind != ScratchKind::None;
}

std::string makeTemporaryOutputName(long processId)
{
    // A random part keeps a name from colliding with one a killed process of the same id left.
    static const std::uint32_t Salt = std::random_device{}();
    static std::atomic<std::uint32_t> counter{0};
    // The salt fills the upper half and the counter the lower: with salt 1a2b3c4d the first name
    // has 1a2b3c4d00000001.
    const std::uint64_t unique = std::uint64_t(Salt) << 32 | ++counter;
    char name[80];
    std::snprintf(name, sizeof name, ".quenby-%ld-%s-%016llx.mp3.part", processId, localHostPart().c_str(),
                  static_cast<unsigned long long>(unique));
    return name;
}

// temporaryName must end in ".mp3.part": the suffix is cut off by its length, without a check.
std::string reservationRecordName(const std::string& temporaryName)
{
    return temporaryName.substr(0, temporaryName.size() - TemporarySuffix.size()) + std::string(RecordSuffix);
}

std::string probeName(const std::string& temporaryName, char character)
{
    return temporaryName.substr(0, temporaryName.size() - TemporarySuffix.size()) + character +
           std::string(ProbeSuffix);
}

void removeAbandonedTemporaryOutputsOnce(const Path& folder)
{
    static std::mutex mutex;
    static std::set<QString> done;
    {
        // The lock covers only the set, so a slow cleanup does not hold up other folders. The
        // folder is entered before it is cleaned: a second caller returns at once, perhaps while
        // the first is still cleaning.
        std::lock_guard lock(mutex);
        if (!done.insert(folder.text()).second)
            return;
    }
    removeAbandonedTemporaryOutputs(folder);
}
