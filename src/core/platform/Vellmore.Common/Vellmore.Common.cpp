#include "platform/Vellmore.Common/Vellmore.Common.h"

#include <QStringView>

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool charMatches(char16_t maskChar, char16_t nameChar)
{
    if (maskChar == u'?')
        return true;
    // Only the letters a-z fold: other characters, accented letters included, match themselves.
    if (isAsciiLetter(maskChar) && isAsciiLetter(nameChar))
        return asciiLower(maskChar) == asciiLower(nameChar);
    return maskChar == nameChar;
}

// Linear-time wildcard match: on a mismatch after a "*", retry with that star covering one more
// character. Going back to the last star alone is enough because a later star can always absorb
// whatever an earlier one would have.
bool matchesMask(QStringView name, QStringView mask)
{
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && charMatches(mask[m].unicode(), name[n].unicode())) {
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

bool MatchesMaskList(const QString& fileName, const QString& masks)
{
    QStringView rest(masks);
    // Every mask is closed by ";"; a list without a final ";" has its last mask closed here, and
    // an empty list is one empty mask.
    QString closed;
    if (rest.isEmpty() || !rest.endsWith(u';')) {
        closed = masks + u';';
        rest = closed;
    }
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u';');
        if (matchesMask(fileName, rest.first(end)))
            return true;
        rest = rest.sliced(end + 1);
    }
    return false;
}
