#include "FileAdmission.h"

#include <QDir>
#include <QDirIterator>

QStringList ListFolderFiles(const QString& Folder)
{
    const QString prefix = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    QStringList files;
    // Without QDir::Hidden dot-files stay out, and without QDir::System so do devices, pipes,
    // sockets and dangling links; links to files are files, links to folders are folders.
    QDirIterator it(Folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        files.append(prefix + it.fileName());
    }
    return files;
}
