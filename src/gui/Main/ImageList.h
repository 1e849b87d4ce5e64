#pragma once

#include <QIcon>
#include <QList>

// The seven images shared by the file list and the main window's buttons, drawn for 16 by 16
// pixels and scalable, in this order.
enum ImageIndex
{
    iiAudioFile = 0, // every list item when added
    iiVideoFile = 1, // not assigned
    iiFailed = 2,    // a red cross: the conversion failed
    iiAdd = 3,       // a green plus: btnAddFiles
    iiRemove = 4,    // a red minus: btnRemove
    iiConvert = 5,   // a lightning bolt: btnConvert
    iiAdvanced = 6,  // a hammer and wrench: btnAdvanced
};

// Loaded from the resources in images.qrc on first use; needs a QGuiApplication.
const QList<QIcon>& ImageList();
