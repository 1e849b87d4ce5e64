#include "Vellmore.Common.h"

#include <QStringView>

namespace {

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool CharMatches(char16_t maskChar, char16_t nameChar)
{
    if (maskChar == u'?')
        return true;
    // Only the letters a-z fold: other characters, accented letters included, match themselves.
    if (IsAsciiLetter(maskChar) && IsAsciiLetter(nameChar))
        return AsciiLower(maskChar) == AsciiLower(nameChar);
    return maskChar == nameChar;
}

// Linear-time wildcard match: on a mismatch after a "*", retry with that star covering one more
// character. Going back to the last star alone is enough because a later star can always absorb
// whatever an earlier one would have.
bool MatchesMask(QStringView name, QStringView mask)
{
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && CharMatches(mask[m].unicode(), name[n].unicode())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

bool MatchesMaskList(const QString& FileName, const QString& Masks)
{
    QStringView rest(Masks);
    // Every mask is closed by ";"; a list without a final ";" has its last mask closed here, and
    // an empty list is one empty mask.
    QString closed;
    if (rest.isEmpty() || !rest.endsWith(u';')) {
        closed = Masks + u';';
        rest = closed;
    }
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u';');
        if (MatchesMask(FileName, rest.first(end)))
            return true;
        rest = rest.sliced(end + 1);
    }
    return false;
}
