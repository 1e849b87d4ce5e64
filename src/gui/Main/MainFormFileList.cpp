// The list of files to convert: how paths enter it (the "Add..." dialog, drops, the command line),
// the layout of an item, and the hints and Convert button that follow whether it is empty.

#include "TMainForm.h"

#include "ImageList.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

ItemToolTip itemToolTips(const QWidget* list)
{
    const QFont font = QToolTip::font();
    int widthLimit = 80 * QFontMetrics(font).averageCharWidth();
    // Less room for the tooltip's frame and the pointer's offset.
    if (const QScreen* screen = list->screen())
        widthLimit = std::min(widthLimit, screen->availableGeometry().width() - 40);
    return ItemToolTip(font, widthLimit);
}

void setItemToolTip(QTreeWidgetItem* item, const QString& reason, ItemToolTip& toolTips)
{
    const QString toolTip = toolTips.toolTip(item->text(0), item->text(1), reason);
    for (int column = 0; column < item->columnCount(); ++column)
        item->setToolTip(column, toolTip);
}

QString GetItemFullPath(const QTreeWidgetItem* item)
{
    return item->data(0, FullPathRole).toString();
}

void TMainForm::AddPath(const QString& path)
{
    SourceGatherer gatherer(FListedPaths, false);
    gatherer.addPath(path);
    addListItems(gatherer.gathered().sources);
}

void TMainForm::addListItems(const QList<GatheredSource>& sources)
{
    // Refused paths leave the list as it was, without a word; a folder that cannot be read adds
    // nothing and says nothing either. The gatherer has already entered every path in
    // FListedPaths.
    if (sources.isEmpty())
        return;
    ItemToolTip toolTips = itemToolTips(lstFilesToConvert);
    for (const GatheredSource& source : sources) {
        const QString& fileName = source.path;
        auto* item = new QTreeWidgetItem({ExtractFileName(fileName), ExtractFilePath(fileName)});
        item->setData(0, FullPathRole, fileName);
        item->setIcon(0, ImageList().at(iiAudioFile));
        // The columns are narrow; the tooltip shows the whole name and folder.
        setItemToolTip(item, QString(), toolTips);
        lstFilesToConvert->addTopLevelItem(item);
    }
    UpdateControlsOnListChange();
}

void TMainForm::forgetRows(int first, int last)
{
    for (int row = first; row <= last; ++row)
        FListedPaths.remove(GetItemFullPath(lstFilesToConvert->topLevelItem(row)));
}

void TMainForm::UpdateControlsOnListChange()
{
    lblAddFiles->setVisible(lstFilesToConvert->topLevelItemCount() == 0);
    lblDropFilesTip->setVisible(!lblAddFiles->isHidden());
    btnConvert->setEnabled(lblAddFiles->isHidden());
}

void TMainForm::btnAddFilesClick()
{
    if (OpenDialog->exec() != QDialog::Accepted)
        return;
    // The dialog returns files only, so no folder scan.
    SourceGatherer gatherer(FListedPaths, false);
    for (const QString& file : OpenDialog->selectedFiles())
        gatherer.addFile(QDir::toNativeSeparators(file));
    addListItems(gatherer.gathered().sources);
}

void TMainForm::lstFilesToConvertClick()
{
    if (!lblAddFiles->isHidden())
        btnAddFiles->click();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        QString path = url.toLocalFile();
        // A name that is not UTF-8 arrives percent-encoded: its bytes are the name (NativePath.h).
        if (url.isLocalFile() && path.contains(QChar(QChar::ReplacementCharacter)))
            path = decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        path = QDir::toNativeSeparators(path);
        if (!path.isEmpty())
            AddPath(path);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool onList = watched == lstFilesToConvert->viewport();
    const bool onHint = watched == lblAddFiles || watched == lblDropFilesTip;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if ((onList || onHint) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            lstFilesToConvertClick();
        break;
    case QEvent::MouseButtonDblClick:
        if (onList)
            lstFilesToConvertDblClick();
        break;
    case QEvent::KeyPress:
        // The key still goes on to the list.
        if (watched == lstFilesToConvert)
            lstFilesToConvertKeyDown(static_cast<QKeyEvent*>(event)->key());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
