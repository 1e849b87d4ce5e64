#include "tags/Covers/FolderCover.h"

#include "platform/GuardedRead/GuardedRead.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const QStringList PictureNames = {QStringLiteral("cover"), QStringLiteral("folder"), QStringLiteral("front"),
                                  QStringLiteral("albumart")};
const QStringList PictureKinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};

// Where a picture's name stands in the order of preference: its name first, then its kind.
int rankOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const auto base = PictureNames.indexOf(name.left(dot).toLower());
    const auto kind = PictureKinds.indexOf(name.mid(dot + 1).toLower());
    return static_cast<int>(base * PictureKinds.size() + kind);
}

// The folder's pictures, best first; names that differ only in case in the order of their bytes.
QStringList picturesIn(const QString& folder)
{
    QStringList names;
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const QString name = fromFilesystemPath(entry->path().filename());
        if (isFolderPictureName(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int rankA = rankOf(a);
        const int rankB = rankOf(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
    return names;
}

FolderCover firstPictureIn(const QString& folder)
{
    for (const QString& name : picturesIn(folder)) {
        const QString path = joinPath(folder, name);
        GuardedRead read = readGuardedFile(path, MaxPictureSize, FileTrust::Regular);
        if (read.outcome == GuardedRead::Outcome::Read && !read.data.isEmpty())
            return {path, std::move(read.data)};
    }
    return {};
}

} // namespace

bool isFolderPictureName(const QString& name)
{
    static const QRegularExpression PictureNamePattern(
        QStringLiteral("^(cover|folder|front|albumart)\\.(jpg|jpeg|png)$"),
        QRegularExpression::CaseInsensitiveOption);
    return PictureNamePattern.match(name).hasMatch();
}

bool isDiscFolder(const QString& name)
{
    static const QRegularExpression DiscFolderPattern(QStringLiteral("^(cd|disc|disk)\\s*\\d+$"),
                                                      QRegularExpression::CaseInsensitiveOption);
    return DiscFolderPattern.match(name).hasMatch();
}

FolderCover readFolderCover(const QString& flacPath)
{
    // The folder above as the path names it: a disc folder reached through a link still belongs
    // to the album folder it stands in.
    const fs::path folder = toFilesystemPath(absoluteFilePath(flacPath)).parent_path();
    FolderCover cover = firstPictureIn(fromFilesystemPath(folder));
    if (cover.path.isEmpty() && isDiscFolder(fromFilesystemPath(folder.filename())))
        cover = firstPictureIn(fromFilesystemPath(folder.parent_path()));
    return cover;
}
