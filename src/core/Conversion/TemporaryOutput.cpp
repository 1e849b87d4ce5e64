#include "TemporaryOutput.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>

namespace {

constexpr std::string_view Prefix = ".quenby-";
constexpr std::string_view Suffix = ".mp3.part";

// Works on the native code units of either platform: the whole pattern is ASCII.
template <typename Char> bool matchesPattern(std::basic_string_view<Char> name)
{
    if (name.size() <= Prefix.size() + Suffix.size())
        return false;
    for (std::size_t i = 0; i < Prefix.size(); ++i) {
        if (name[i] != static_cast<Char>(Prefix[i]))
            return false;
    }
    for (std::size_t i = 0; i < Suffix.size(); ++i) {
        if (name[name.size() - Suffix.size() + i] != static_cast<Char>(Suffix[i]))
            return false;
    }
    // <process>-<unique>: decimal digits, one dash, hexadecimal digits.
    const auto middle = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    std::size_t i = 0;
    while (i < middle.size() && middle[i] >= '0' && middle[i] <= '9')
        ++i;
    if (i == 0 || i + 1 >= middle.size() || middle[i] != '-')
        return false;
    for (++i; i < middle.size(); ++i) {
        const Char c = middle[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

bool isTemporaryOutputName(const std::filesystem::path& fileName)
{
    return matchesPattern(std::basic_string_view<std::filesystem::path::value_type>(fileName.native()));
}

std::string makeTemporaryOutputName(long processId)
{
    // A random part keeps a name from colliding with one a killed process of the same id left.
    static const std::uint32_t Salt = std::random_device{}();
    static std::atomic<std::uint32_t> counter{0};
    const std::uint64_t unique = std::uint64_t(Salt) << 32 | ++counter;
    char name[64];
    std::snprintf(name, sizeof name, ".quenby-%ld-%016llx.mp3.part", processId,
                  static_cast<unsigned long long>(unique));
    return name;
}
