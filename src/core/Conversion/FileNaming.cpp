/*
 * Derives output names as text and touches the disk only to ask whether an entry exists. Replacing
 * and numbering share one rule for where an extension begins, and the search for a free name
 * alternates numbering with the existence test. No state is kept between calls.
 */
#include "FileNaming.h"

#include "FilePath.h"
#include "NativePath.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <system_error>

namespace {

// Index of the dot that begins the extension of the last path component, or -1.
qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The subtraction gives the index where the last component starts, so a dot in a folder name
    // is rejected: in "/a.b/Song" the dot is at 2 but the name starts at 5.
    return dot >= fileName.size() - ExtractFileName(fileName).size() ? dot : -1;
}

} // namespace

QString replaceExtension(const QString& fileName, const QString& extension)
{
    const qsizetype dot = extensionDot(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString MakeNumberedFileName(const QString& fileName, int number)
{
    const QString numbered = QStringLiteral(" (%1)").arg(number);
    const qsizetype dot = extensionDot(fileName);
    if (dot < 0)
        return fileName + numbered;
    return fileName.left(dot) + numbered + fileName.mid(dot);
}

QString MakeUniqueFileName(const QString& fileName)
{
    QString candidate = fileName;
    // Each try numbers the original name, not the last candidate, so "Song (2).mp3" is followed by
    // "Song (3).mp3". The increment comes first, which makes 2 the first number.
    for (int counter = 1; fileNameTaken(candidate);)
        candidate = MakeNumberedFileName(fileName, ++counter);
    return candidate;
}

bool fileNameTaken(const QString& path)
{
    // The entry itself, by the name's own bytes (a folder whose name is not valid UTF-8 too);
    // a link counts wherever it points.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(toFilesystemPath(path), error);
    // A lookup that fails for another reason gives none and counts as free, which also lets the
    // loop in MakeUniqueFileName end.
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

QString refusedCharacterName(const QString& character)
{
    // The macro only marks the texts for translation; the lookup happens at each call.
    static const struct
    {
        char character;
        const char* name;
    } Names[] = {
        {'?', QT_TRANSLATE_NOOP("FileNaming", "the question mark (?)")},
        {':', QT_TRANSLATE_NOOP("FileNaming", "the colon (:)")},
        {'"', QT_TRANSLATE_NOOP("FileNaming", "the double quote (\")")},
        {'*', QT_TRANSLATE_NOOP("FileNaming", "the asterisk (*)")},
        {'<', QT_TRANSLATE_NOOP("FileNaming", "the less-than sign (<)")},
        {'>', QT_TRANSLATE_NOOP("FileNaming", "the greater-than sign (>)")},
        {'|', QT_TRANSLATE_NOOP("FileNaming", "the vertical bar (|)")},
        {'\\', QT_TRANSLATE_NOOP("FileNaming", "the backslash (\\)")},
    };
    for (const auto& entry : Names) {
        if (character == QLatin1Char(entry.character))
            return QCoreApplication::translate("FileNaming", entry.name);
    }
    return QChar(0x201C) + character + QChar(0x201D);
}

QString outputNameKey(const QString& path)
{
    return pathKey(path).toCaseFolded();
}
