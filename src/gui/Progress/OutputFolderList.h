#pragma once

#include <QStringList>

// The folders that received converted files: in the order each was first added, without
// duplicates by the platform's file-name rules (case ignored on Windows, exact elsewhere); a
// duplicate keeps the spelling first added.
class OutputFolderList
{
public:
    void add(const QString& folder);
    const QStringList& folders() const { return FFolders; }

private:
    QStringList FFolders;
};
