#include "conversion/FileAdmission/FileAdmission.h"

#include "platform/Vellmore.Common/Vellmore.Common.h"

#include <algorithm>

bool isAdmissibleFileName(const QString& fileName, SourceFormats formats)
{
    return MatchesMaskList(fileName, formats == SourceFormats::Flac
                                         ? QStringLiteral("*.flac")
                                         : QStringLiteral("*.flac;*.wav;*.aif;*.aiff;*.aifc"));
}

bool isLossyAudioFileName(const QString& fileName)
{
    return MatchesMaskList(fileName, QStringLiteral("*.mp3;*.m4a;*.ogg;*.oga;*.opus"));
}

bool isPlaylistFileName(const QString& fileName)
{
    return MatchesMaskList(fileName, QStringLiteral("*.m3u;*.m3u8"));
}

QStringList listFolderFiles(const QString& folder)
{
    return readFolder(folder).files;
}

namespace {

// Compares A and B as a file manager compares names: runs of digits by their value, everything else
// without regard to case. The same in every locale, also the C locale of services.
int compareNaturally(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Leading zeros do not change a number's value.
            QStringView numberA = a.sliced(i, endA - i);
            QStringView numberB = b.sliced(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.sliced(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.sliced(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (const int order = numberA.compare(numberB); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const int order = a.sliced(i, 1).compare(b.sliced(j, 1), Qt::CaseInsensitive);
        if (order != 0)
            return order;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace

void sortFileNames(QStringList& paths)
{
    // Equal names ("a" and "A", "01" and "1") are ordered by their spelling, so the order is stable.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        const int order = compareNaturally(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}
