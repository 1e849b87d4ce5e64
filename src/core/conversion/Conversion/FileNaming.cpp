/*
 * Turns a wanted output path into one that is free and that the disk takes. Replacing an extension
 * and numbering a name share one search for the extension's dot, and both the search for a free
 * name and the fitted variant build their results by numbering. Fitting works on a single path
 * component, so the fitted variant splits the folder off first and puts it back afterwards.
 * fileNameTaken looks at the disk, but nothing here reserves a name.
 */
#include "conversion/Conversion/FileNaming.h"

#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

// Index of the dot that begins the extension of the last path component, or -1.
qsizetype extensionDot(const QString& fileName)
{
    // A dot in a folder's name must not count: in "/a.b/song" the last dot is at 2, but the last
    // component begins at 9 - 4 = 5, so the result is -1.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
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
    // The counter is raised before its use, so the first numbered form is 2. Each form is built
    // from fileName, not from the last candidate, or the numbers would pile up: "Song (2)
    // (3).mp3".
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
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

QString refusedCharacterName(const QString& character)
{
    // The table only marks the texts for translation; they are translated at each call, so a
    // static table does not fix the language.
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
    // For comparing only, not for opening a file: folding loses the name's case.
    return pathKey(path).toCaseFolded();
}

QString fatRefusedCharacters()
{
    return QStringLiteral("?:\"*<>|\\");
}

namespace {

bool reservedByWindows(const QString& name)
{
    // The part before the first dot names the device, whatever follows.
    const QString base = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList Devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    if (Devices.contains(base))
        return true;
    // Exactly one digit from 1 to 9 must follow: "com1.live.mp3" gives "COM1" and is reserved,
    // "COM10.mp3" is not.
    return base.size() == 4 &&
           (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) &&
           base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

// The system's bytes (UTF-8 on Windows) are never fewer than the UTF-16 units, so a name within
// the limit in bytes is within it on every disk.
bool fitsLength(const QString& name, qsizetype reserve)
{
    return encodeFileName(name).size() + reserve <= LongestFileName;
}

} // namespace

QString fitNameToDisk(const QString& name, const DiskNaming& disk, bool keepExtension, qsizetype reserve)
{
    QString fitted;
    for (const QChar c : name) {
        const bool control = disk.windowsNames && c.unicode() < 0x20;
        fitted += control || disk.refused.contains(c) ? disk.replacement : QString(c);
    }
    // Searched after the replacements, which can move the dot. A dot at 0, as in ".mp3", begins no
    // extension: the whole name is then the stem, the only part that gets shortened.
    const qsizetype dot = keepExtension ? extensionDot(fitted) : -1;
    QString stem = dot > 0 ? fitted.left(dot) : fitted;
    const QString extension = dot > 0 ? fitted.mid(dot) : QString();
    // The replacement goes before the first dot, where the device name ends: "CON.live.mp3"
    // becomes "CON_.live.mp3". This comes before the cut, so that the added text counts towards
    // the length.
    if (disk.windowsNames && reservedByWindows(fitted))
        stem.insert(stem.indexOf(QLatin1Char('.')) < 0 ? stem.size() : stem.indexOf(QLatin1Char('.')),
                    disk.replacement);
    // Cut whole characters only: a surrogate pair goes as one.
    while (!stem.isEmpty() && !fitsLength(stem + extension, reserve))
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() &&
                          stem.at(stem.size() - 2).isHighSurrogate()
                      ? 2
                      : 1);
    fitted = stem + extension;
    // Comes after the cut, which can leave a dot or space at the end. Each such character gets its
    // own replacement, so a one-byte replacement keeps the length: "Etc..." becomes "Etc___".
    if (disk.windowsNames) {
        qsizetype end = fitted.size();
        while (end > 0 && (fitted.at(end - 1) == QLatin1Char('.') || fitted.at(end - 1) == QLatin1Char(' ')))
            --end;
        if (end < fitted.size())
            fitted = fitted.left(end) + disk.replacement.repeated(fitted.size() - end);
    }
    return fitted;
}

QString makeFittedNumberedFileName(const QString& fileName, int number, const DiskNaming& disk)
{
    const QString name = ExtractFileName(fileName);
    // Must be the pattern MakeNumberedFileName inserts. It is ASCII, so its size is the same in
    // bytes and in UTF-16 units: number 12 takes 5 and leaves 250 for the name.
    const qsizetype reserve = QStringLiteral(" (%1)").arg(number).size();
    return MakeNumberedFileName(ExtractFilePath(fileName) + fitNameToDisk(name, disk, true, reserve), number);
}
