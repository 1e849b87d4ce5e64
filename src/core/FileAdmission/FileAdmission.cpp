#include "FileAdmission.h"

#include "Vellmore.Common.h"

#include <algorithm>

bool IsAdmissibleFileName(const QString& FileName)
{
    return MatchesMaskList(FileName, QStringLiteral("*.flac"));
}

QStringList ListFolderFiles(const QString& Folder)
{
    return readFolder(Folder).files;
}

namespace {

// Compares A and B as a file manager compares names: runs of digits by their value, everything else
// without regard to case. The same in every locale, also the C locale of services.
int compareNaturally(QStringView A, QStringView B)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < A.size() && j < B.size()) {
        if (A[i].isDigit() && B[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < A.size() && A[endA].isDigit())
                ++endA;
            while (endB < B.size() && B[endB].isDigit())
                ++endB;
            // Leading zeros do not change a number's value.
            QStringView numberA = A.sliced(i, endA - i);
            QStringView numberB = B.sliced(j, endB - j);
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
        const int order = A.sliced(i, 1).compare(B.sliced(j, 1), Qt::CaseInsensitive);
        if (order != 0)
            return order;
        ++i;
        ++j;
    }
    if (i < A.size() || j < B.size())
        return i < A.size() ? 1 : -1;
    return 0;
}

} // namespace

void SortFileNames(QStringList& Paths)
{
    // Equal names ("a" and "A", "01" and "1") are ordered by their spelling, so the order is stable.
    std::sort(Paths.begin(), Paths.end(), [](const QString& a, const QString& b) {
        const int order = compareNaturally(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}
