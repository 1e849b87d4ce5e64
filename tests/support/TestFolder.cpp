/*
 * Swaps TMPDIR for the object's lifetime; the flag tells an unset variable from an empty one when
 * restoring.
 */
#include "TestFolder.h"

#include <QFile>

TestFolder::TestFolder()
    : FOldTemporaryFolder(qgetenv("TMPDIR")), FHadTemporaryFolder(qEnvironmentVariableIsSet("TMPDIR"))
{
    if (FDir.isValid())
        qputenv("TMPDIR", QFile::encodeName(FDir.path()));
}

TestFolder::~TestFolder()
{
    if (FHadTemporaryFolder)
        qputenv("TMPDIR", FOldTemporaryFolder);
    else
        qunsetenv("TMPDIR");
}
