// One conversion through the audio library on Windows, from a FLAC file made here with libFLAC to
// a stand-in encoder that stores what it receives: the FLAC plug-in is loaded from a folder with
// non-ASCII characters, the source and the output have such names, and the samples must arrive
// unchanged. And one through the MP3 encoder in the process, into a C runtime descriptor. And
// WAV and AIFF files, written here byte by byte, through the WAV and AIFF plug-in.

#include "WindowsTesting.h"
#include "audio/AudioLibrary/bass.h"
#include "encoding/EncoderAddOn/bassenc.h"
#include "encoding/EncoderMp3/Mp3EncoderStart.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

using namespace windows_testing;

namespace {

constexpr unsigned SampleRate = 44100;
constexpr unsigned Channels = 2;

std::vector<FLAC__int32> makeSamples()
{
    std::vector<FLAC__int32> samples;
    for (unsigned frame = 0; frame < SampleRate / 2; ++frame) {
        const double t = frame / static_cast<double>(SampleRate);
        samples.push_back(static_cast<FLAC__int32>(16000 * std::sin(2 * 3.14159265 * 440 * t)));
        samples.push_back(static_cast<FLAC__int32>(-20000 * std::sin(2 * 3.14159265 * 660 * t)) + 7);
    }
    return samples;
}

bool writeFlac(const std::filesystem::path& file, const std::vector<FLAC__int32>& samples)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, Channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, SampleRate);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, samples.size() / Channels);
    // libFLAC takes the file and closes it when it finishes.
    std::FILE* out = _wfopen(file.c_str(), L"w+b");
    bool ok = out != nullptr &&
              FLAC__stream_encoder_init_FILE(encoder, out, nullptr, nullptr) ==
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
              FLAC__stream_encoder_process_interleaved(encoder, samples.data(),
                                                       static_cast<unsigned>(samples.size() / Channels));
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

// The samples of an AIFF file: 16-bit big-endian after the SSND chunk's offset and block size.
std::vector<FLAC__int32> aiffSamples(const std::string& aiff)
{
    std::vector<FLAC__int32> samples;
    const std::size_t chunk = aiff.find("SSND");
    if (chunk == std::string::npos)
        return samples;
    for (std::size_t i = chunk + 16; i + 1 < aiff.size(); i += 2) {
        const auto high = static_cast<unsigned char>(aiff[i]);
        const auto low = static_cast<unsigned char>(aiff[i + 1]);
        samples.push_back(static_cast<std::int16_t>((high << 8) | low));
    }
    return samples;
}

std::string littleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string bigEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A 16-bit stereo WAV (wav) or AIFF file of 44.1 kHz holding samples.
std::string pcmFile(const std::vector<FLAC__int32>& samples, bool wav)
{
    std::string audio;
    for (const FLAC__int32 sample : samples)
        audio += wav ? littleEndian(static_cast<std::uint32_t>(sample), 2)
                     : bigEndian(static_cast<std::uint32_t>(sample), 2);
    const auto size = static_cast<std::uint32_t>(audio.size());
    if (wav)
        return "RIFF" + littleEndian(36 + size, 4) + "WAVEfmt " + littleEndian(16, 4) + littleEndian(1, 2) +
               littleEndian(Channels, 2) + littleEndian(SampleRate, 4) + littleEndian(SampleRate * 4, 4) +
               littleEndian(4, 2) + littleEndian(16, 2) + "data" + littleEndian(size, 4) + audio;
    // 44100 as the 80-bit extended float of the COMM chunk.
    const std::string rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    return "FORM" + bigEndian(46 + size, 4) + "AIFFCOMM" + bigEndian(18, 4) + bigEndian(Channels, 2) +
           bigEndian(static_cast<std::uint32_t>(samples.size() / Channels), 4) + bigEndian(16, 2) + rate +
           "SSND" + bigEndian(8 + size, 4) + bigEndian(0, 4) + bigEndian(0, 4) + audio;
}

// Both plug-ins loaded, as quenby-cli loads them: WAV and AIFF files of non-ASCII names decode to
// their samples, and one cut short ends with a decode error.
void decodesWavAndAiff()
{
    TemporaryFolder folder;
    CHECK(BASS_Init(0, 44100, 0, nullptr, nullptr));
    CHECK(BASS_PluginLoad(pathUtf16(programFolder() / L"bassflac.dll").c_str(), BASS_UNICODE) != 0);
    CHECK(BASS_PluginLoad(pathUtf16(programFolder() / L"basspcm.dll").c_str(), BASS_UNICODE) != 0);
    const std::vector<FLAC__int32> samples = makeSamples();
    for (const bool wav : {true, false}) {
        const std::string bytes = pcmFile(samples, wav);
        for (const bool whole : {true, false}) {
            const std::filesystem::path source =
                folder.path() / (std::wstring(whole ? L"Grüße 日本" : L"cut 🎵") + (wav ? L".wav" : L".aiff"));
            writeFile(source, whole ? bytes : bytes.substr(0, bytes.size() / 2));
            const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, pathUtf16(source).c_str(), 0, 0,
                                                         BASS_STREAM_DECODE | BASS_UNICODE);
            CHECK(stream != 0);
            std::vector<FLAC__int32> decoded;
            std::int16_t buffer[5000];
            for (;;) {
                const DWORD got = BASS_ChannelGetData(stream, buffer, sizeof buffer);
                if (got == static_cast<DWORD>(-1))
                    break;
                decoded.insert(decoded.end(), buffer, buffer + got / 2);
            }
            CHECK_EQ(BASS_ErrorGetCode(), whole ? BASS_ERROR_ENDED : BASS_ERROR_DECODE);
            if (whole)
                CHECK(decoded == samples);
            else
                CHECK(decoded.size() < samples.size() &&
                      std::equal(decoded.begin(), decoded.end(), samples.begin()));
            CHECK(BASS_StreamFree(stream));
        }
    }
    BASS_PluginFree(0);
    BASS_Free();
}

void onExit(HENCODE, const BASS_ENCODE_EXIT* exit, void* user)
{
    *static_cast<BASS_ENCODE_EXIT*>(user) = *exit;
}

void convertsNonAsciiNames()
{
    TemporaryFolder folder;
    const std::filesystem::path pluginFolder = folder.path() / L"Módulos 插件";
    std::filesystem::create_directories(pluginFolder);
    std::filesystem::copy_file(programFolder() / L"bassflac.dll", pluginFolder / L"bassflac.dll");
    const std::filesystem::path source = folder.path() / L"Grüße — 日本 🎵.flac";
    const std::filesystem::path output = folder.path() / L"Grüße — 日本 🎵.aiff";
    const std::vector<FLAC__int32> samples = makeSamples();
    CHECK(writeFlac(source, samples));

    CHECK(BASS_Init(0, 44100, 0, nullptr, nullptr));
    CHECK(BASS_PluginLoad(pathUtf16(pluginFolder / L"bassflac.dll").c_str(), BASS_UNICODE) != 0);
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, pathUtf16(source).c_str(), 0, 0, BASS_STREAM_DECODE | BASS_UNICODE);
    CHECK(stream != 0);
    CHECK_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), samples.size() * 2);
    const std::u16string commandLine = u"\"" + pathUtf16(programFolder() / L"stand-in-encoder.exe") +
                                       u"\" copy \"" + pathUtf16(output) + u"\"";
    const HENCODE encoder =
        BASS_Encode_Start(stream, commandLine.c_str(), BASS_ENCODE_AIFF | BASS_ENCODE_AUTOFREE | BASS_UNICODE,
                          nullptr, nullptr);
    CHECK(encoder != 0);
    BASS_ENCODE_EXIT exit{};
    BASS_Encode_SetExitNotify(encoder, onExit, &exit);
    char buffer[20000];
    while (BASS_ChannelGetData(stream, buffer, sizeof buffer) != static_cast<DWORD>(-1)) {
    }
    CHECK_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    CHECK(BASS_StreamFree(stream));
    CHECK_EQ(exit.cleanExit, BASSTRUE);
    CHECK_EQ(exit.exitCode, 0);
    CHECK(aiffSamples(readFile(output)) == samples);
    BASS_PluginFree(0);
    BASS_Free();
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The MP3 is written from the start of the descriptor, and the LAME/Info frame written last over
// the first frame states the size of the whole file: the seeks work on Windows.
void encodesMp3InTheProcess()
{
    TemporaryFolder folder;
    const std::filesystem::path source = folder.path() / L"ü.flac";
    const std::filesystem::path output = folder.path() / L"ü.mp3";
    CHECK(writeFlac(source, makeSamples()));
    CHECK(BASS_Init(0, 44100, 0, nullptr, nullptr));
    CHECK(BASS_PluginLoad(pathUtf16(programFolder() / L"bassflac.dll").c_str(), BASS_UNICODE) != 0);
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, pathUtf16(source).c_str(), 0, 0,
                                                 BASS_STREAM_DECODE | BASS_UNICODE | BASS_SAMPLE_FLOAT);
    CHECK(stream != 0);
    const int descriptor =
        _wopen(output.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    CHECK(descriptor >= 0);
    const HENCODE encoder = startMp3Encoder(stream, EncoderSettings{bmCBR, 128, false}, descriptor);
    CHECK(encoder != 0);
    BASS_ENCODE_EXIT exit{};
    BASS_Encode_SetExitNotify(encoder, onExit, &exit);
    char buffer[20000];
    while (BASS_ChannelGetData(stream, buffer, sizeof buffer) != static_cast<DWORD>(-1)) {
    }
    CHECK(BASS_StreamFree(stream));
    _close(descriptor);
    CHECK_EQ(exit.cleanExit, BASSTRUE);
    const std::string mp3 = readFile(output);
    // MPEG-1 Layer III stereo: 4 bytes of header and 32 of side information before "Info", then
    // its flags (frames and bytes present) and the frame count before the byte count.
    CHECK(mp3.size() > 1000);
    CHECK_EQ(static_cast<unsigned char>(mp3[0]), 0xFFu);
    CHECK_EQ(mp3.substr(36, 4), std::string("Info"));
    CHECK_EQ(bigEndian32(mp3, 40) & 3u, 3u);
    CHECK_EQ(std::int64_t(bigEndian32(mp3, 48)), std::int64_t(mp3.size()));
    BASS_PluginFree(0);
    BASS_Free();
}

// The plug-in is found by a UTF-8 path as well, and a missing program is told apart.
void missingEncoder()
{
    TemporaryFolder folder;
    const std::filesystem::path source = folder.path() / L"ä.flac";
    CHECK(writeFlac(source, makeSamples()));
    CHECK(BASS_Init(0, 44100, 0, nullptr, nullptr));
    CHECK(BASS_PluginLoad(toUtf8(pathUtf16(programFolder() / L"bassflac.dll")).c_str(), 0) != 0);
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, toUtf8(pathUtf16(source)).c_str(), 0, 0, BASS_STREAM_DECODE);
    CHECK(stream != 0);
    CHECK_EQ(BASS_Encode_Start(stream, "no-such-encoder -V 5 - out.mp3",
                               BASS_ENCODE_AIFF | BASS_ENCODE_AUTOFREE, nullptr, nullptr),
             0u);
    CHECK_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    BASS_StreamFree(stream);
    BASS_PluginFree(0);
    BASS_Free();
}

} // namespace

int wmain()
{
    return runTests({
        {"convertsNonAsciiNames", convertsNonAsciiNames},
        {"missingEncoder", missingEncoder},
        {"encodesMp3InTheProcess", encodesMp3InTheProcess},
        {"decodesWavAndAiff", decodesWavAndAiff},
    });
}
