#include "encoding/EncoderMp3/LameSettings.h"

#include <algorithm>

void applyEncoderSettings(lame_t flags, const EncoderSettings& settings)
{
    switch (settings.mode) {
    case bmVBR:
        lame_set_VBR(flags, vbr_default);
        lame_set_VBR_quality(flags, static_cast<float>(settings.value));
        break;
    case bmCBR:
        lame_set_brate(flags, settings.value);
        lame_set_VBR_min_bitrate_kbps(flags, lame_get_brate(flags));
        break;
    case bmABR: {
        // As the program reads --abr: values from 8000 up are bits per second, and the rest is
        // held to what LAME has.
        int kbps = settings.value >= 8000 ? (settings.value + 500) / 1000 : settings.value;
        kbps = std::clamp(kbps, 8, 320);
        lame_set_VBR(flags, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(flags, kbps);
        break;
    }
    }
    if (settings.highQuality)
        lame_set_quality(flags, 0);
    // The program analyses ReplayGain unless told not to, and writes tags itself.
    lame_set_findReplayGain(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
}
