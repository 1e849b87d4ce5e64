/*
 * Keeps a table of which source folder owns each name at the top of DEST, and uses it to lead a
 * recorded path back to a FLAC file. takeFolders must run first, and once per object, since
 * nothing clears the tables; it claims the names of folders given by name. takeSources then adds
 * the names that contents folders bring, which are known only from the gathered files. ownerOf and
 * sourcePath work from the result.
 */
#include "library/Mirror/MirrorLayout.h"

#include "library/Mirror/MirrorFolders.h"
#include "platform/Paths/FilePath.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

} // namespace

QString CopyLayout::takeFolders(const QStringList& folders)
{
    FFolders = folders;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        FIndex.insert(folders[i], i);
        if (givesFolderContents(folders[i])) {
            FContents.append(i);
            continue;
        }
        const QString name = copyFolderKey(folders[i]);
        if (name.isEmpty() || FOwners.contains(name))
            return tr("two source folders are named \"%1\"; their copies would share a folder").arg(name);
        FOwners.insert(name, i);
        FTopNames.insert(name, name);
    }
    return {};
}

QString CopyLayout::takeSources(const QList<GatheredSource>& sources)
{
    for (const GatheredSource& source : sources) {
        const qsizetype folder = folderOf(source);
        // Sources of folders given by name are skipped: takeFolders has already claimed their one
        // top name.
        if (folder < 0 || !FContents.contains(folder))
            continue;
        // A file directly in the folder stands at DEST's top itself, so its own name is the one
        // claimed.
        const QString top = source.relativeFolder.isEmpty() ? ExtractFileName(source.path)
                                                            : source.relativeFolder.section(u'/', 0, 0);
        const QString& key = topKey(top);
        const auto owner = FOwners.constFind(key);
        if (owner == FOwners.cend()) {
            FOwners.insert(key, folder);
            FTopNames.insert(key, top);
        } else if (*owner != folder) {
            // If folders 0 and 1 both hold "Artist", the first source claims it for 0 and one from
            // 1 ends here.
            return tr("the source folders %1 and %2 both put \"%3\" at the top of the copy; their copies "
                      "would "
                      "share it")
                .arg(FFolders[*owner], FFolders[folder], FTopNames.value(key));
        }
    }
    return {};
}

qsizetype CopyLayout::ownerOf(const QString& relative)
{
    const auto owner = FOwners.constFind(topKey(relative));
    if (owner != FOwners.cend())
        return *owner;
    if (FContents.isEmpty())
        return -1;
    // A name no folder puts at the top any more: of the folder that still has something there,
    // whose reason to keep its MP3 (a folder not read, a disk not mounted) then counts.
    for (const qsizetype folder : FContents)
        if (standingAt(sourcePath(relative, folder)) != Standing::Nothing)
            return folder;
    // Nothing stands in any of them; the first folder answers, so that the path still has an
    // owner.
    return FContents.first();
}

// owner must be an index into folders(), not the -1 that ownerOf may give. For a folder given by
// name the first part is dropped, as it stands for the folder itself: "Music/Artist/01.flac"
// becomes "Artist/01.flac" below it.
QString CopyLayout::sourcePath(const QString& relative, qsizetype owner) const
{
    return joinPath(FFolders[owner], FContents.contains(owner) ? relative : relative.section(u'/', 1));
}

// The reference points into FTopKeys, so it must not be kept across another call, which may insert
// and move the entries.
const QString& CopyLayout::topKey(const QString& relative)
{
    const QString top = relative.section(u'/', 0, 0);
    auto key = FTopKeys.find(top);
    if (key == FTopKeys.end())
        key = FTopKeys.insert(top, copyFolderKey(top));
    return *key;
}
