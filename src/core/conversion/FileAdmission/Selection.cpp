/*
 * Parses include and exclude conditions and decides for each file whether they let it through.
 * include and exclude both go through read, which fills in either a key and value or a glob; an
 * empty key marks a condition as a folder pattern from then on. takes later runs the stored
 * conditions against one path, and asks for the tags, in the form selectionTags builds from raw
 * comments, only when the folder patterns leave the matter open.
 */
#include "conversion/FileAdmission/Selection.h"

#include <algorithm>
#include <optional>

namespace {

const QString PathPrefix = QStringLiteral("path:");

QString globExpression(const QString& glob)
{
    QString expression;
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        if (c == u'*' && i + 1 < glob.size() && glob.at(i + 1) == u'*') {
            const bool folders = i + 2 < glob.size() && glob.at(i + 2) == u'/';
            expression += folders ? QStringLiteral("(?:.*/)?") : QStringLiteral(".*");
            i += folders ? 2 : 1;
        } else if (c == u'*')
            expression += QStringLiteral("[^/]*");
        else if (c == u'?')
            expression += QStringLiteral("[^/]");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression::anchoredPattern(expression);
}

} // namespace

SelectionTags selectionTags(const std::vector<std::string>& comments)
{
    SelectionTags tags;
    for (const std::string& comment : comments) {
        const QString text = QString::fromStdString(comment);
        const qsizetype equals = text.indexOf(u'=');
        // A comment with an empty name is dropped too. Repeated names keep all their values:
        // "ARTIST=A" and "artist=B" both end up under "artist".
        if (equals > 0)
            tags.insert(text.left(equals).toCaseFolded(), text.mid(equals + 1));
    }
    return tags;
}

QString Selection::read(const QString& text, Condition& condition)
{
    if (!text.startsWith(PathPrefix) && text.contains(u'=')) {
        // Only the first "=" splits, so "TITLE=a=b" asks for the value "a=b".
        const qsizetype equals = text.indexOf(u'=');
        const QString key = text.left(equals);
        const bool fieldName = std::all_of(key.cbegin(), key.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() <= 0x7d && c != u'/' && c != u'*' && c != u'?';
        });
        // all_of is true for an empty key, hence the separate test.
        if (key.isEmpty() || !fieldName)
            return QStringLiteral("\"%1\" is no tag condition KEY=VALUE (a folder pattern that holds "
                                  "\"=\" is written path:%1)")
                .arg(text);
        condition.key = key.toCaseFolded();
        condition.value = text.mid(equals + 1);
        return {};
    }
    QString glob = text.startsWith(PathPrefix) ? text.mid(PathPrefix.size()) : text;
    // Paths are below the folder given: a leading or trailing "/" names the same files.
    while (glob.startsWith(u'/'))
        glob.remove(0, 1);
    while (glob.endsWith(u'/'))
        glob.chop(1);
    if (glob.isEmpty())
        return QStringLiteral("\"%1\" names no folder or file").arg(text);
    condition.glob = QRegularExpression(globExpression(glob), QRegularExpression::CaseInsensitiveOption);
    return {};
}

QString Selection::include(const QString& condition)
{
    Condition read;
    if (QString problem = Selection::read(condition, read); !problem.isEmpty())
        return problem;
    // Reached only for a condition that parsed, so a rejected one changes nothing; once set, the
    // flag stays set.
    FTagConditions = FTagConditions || !read.key.isEmpty();
    FIncludes.append(read);
    return {};
}

QString Selection::exclude(const QString& condition)
{
    Condition read;
    if (QString problem = Selection::read(condition, read); !problem.isEmpty())
        return problem;
    FTagConditions = FTagConditions || !read.key.isEmpty();
    FExcludes.append(read);
    return {};
}

bool Selection::matchesPath(const Condition& condition, const QString& relativePath)
{
    if (condition.glob.match(relativePath).hasMatch())
        return true;
    // "Rock/Album/01.flac" is tried as "Rock" and then as "Rock/Album", so a pattern naming a
    // folder matches everything below it.
    for (qsizetype slash = relativePath.indexOf(u'/'); slash > 0;
         slash = relativePath.indexOf(u'/', slash + 1))
        if (condition.glob.match(QStringView(relativePath).left(slash)).hasMatch())
            return true;
    return false;
}

bool Selection::matchesTags(const Condition& condition, const SelectionTags& tags)
{
    // Values of one key lie next to each other in a QMultiHash, so the walk ends at the first
    // other key.
    for (auto it = tags.constFind(condition.key); it != tags.cend() && it.key() == condition.key; ++it)
        if (it.value().compare(condition.value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Selection::takes(const QString& relativePath, const std::function<SelectionTags()>& tags) const
{
    std::optional<SelectionTags> read;
    const auto matches = [&](const Condition& condition) {
        if (condition.key.isEmpty())
            return matchesPath(condition, relativePath);
        if (!read)
            read = tags();
        return matchesTags(condition, *read);
    };
    const auto byPath = [](const Condition& condition) { return condition.key.isEmpty(); };
    const auto byTag = [](const Condition& condition) { return !condition.key.isEmpty(); };
    // The folder patterns first: they decide without reading the file where they can.
    const auto any = [&](const QList<Condition>& conditions, const auto& kind) {
        return std::any_of(conditions.cbegin(), conditions.cend(),
                           [&](const Condition& condition) { return kind(condition) && matches(condition); });
    };
    if (any(FExcludes, byPath))
        return false;
    // With no includes every file passes this step. A path match short-circuits, so tag includes
    // are looked at only when no folder pattern matched.
    if (!FIncludes.isEmpty() && !any(FIncludes, byPath) && !any(FIncludes, byTag))
        return false;
    return !any(FExcludes, byTag);
}

QString pathBelowGivenFolder(const QString& relativeFolder, const QString& fileName)
{
    // "Music/Artist" and "01.flac" give "Artist/01.flac", while "Music" has no "/" and gives
    // "01.flac".
    const qsizetype slash = relativeFolder.indexOf(u'/');
    if (slash < 0)
        return fileName;
    return relativeFolder.mid(slash + 1) + u'/' + fileName;
}
