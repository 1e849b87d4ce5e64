#pragma once

// Folder pictures: the pictures a music library keeps beside its FLAC files (cover, folder, front
// or albumart; jpg, jpeg or png; in any case), and those of an album folder above its disc folders
// ("CD1", "Disc 2"). The kept-in-step copy copies them (--copy-art); an MP3 whose FLAC file has no
// front cover of its own carries its folder's as its front cover, as car stereos and phones show
// only the picture in the file.

#include <QByteArray>
#include <QString>

// Whether name is a folder picture's.
bool isFolderPictureName(const QString& name);
// Whether name is a disc folder's: "CD1", "CD 2", "Disc 3", "disk4", in any case.
bool isDiscFolder(const QString& name);

struct FolderCover
{
    QString path; // empty when there is none
    QByteArray data;
};

// The folder picture that stands for the front cover of the FLAC file at flacPath: the first of
// its folder's pictures by name (cover, folder, front, albumart) and then kind (jpg, jpeg, png),
// or, when that folder is a disc folder and has none, the first of the folder above. A picture is
// outside input: read only when it is a regular file (not a link, a FIFO or a device) of at most
// MaxPictureSize bytes (GuardedRead.h); any other is passed over.
FolderCover readFolderCover(const QString& flacPath);
