#pragma once

#include <QIcon>
#include <QList>

// The seven images shared by the file list and the main window's buttons, drawn for 16 by 16
// pixels and scalable. List items and the batch run refer to them by index:
//   0 audio file (every list item when added)   1 video file (not assigned)
//   2 red cross (a failed conversion)           3 green plus (btnAddFiles)
//   4 red minus (btnRemove)                     5 lightning bolt (btnConvert)
//   6 hammer and wrench (btnAdvanced)
// Loaded from the resources in images.qrc on first use; needs a QGuiApplication.
const QList<QIcon>& ImageList();
