#pragma once

#include <QString>
#include <QTemporaryDir>

// A test's own temporary folder. While it lives, TMPDIR names it, so that what the test and the
// programs it starts put in "the" temporary folder lands here, apart from every other run on the
// machine; the test never looks at the system's temporary folder itself.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    bool isValid() const { return FDir.isValid(); }
    QString path() const { return FDir.path(); }
    QString filePath(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FOldTemporaryFolder;
    bool FHadTemporaryFolder;
};
