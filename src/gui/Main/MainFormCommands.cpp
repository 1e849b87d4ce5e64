// The commands on the list's selection (Remove, Play, Open Containing Folder), the list's keys and
// the output-folder controls.

#include "TMainForm.h"
#include "platform/Paths/FilePath.h"

#include "Vellmore.CommonGui.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

QTreeWidgetItem* TMainForm::selectedItem() const
{
    const QModelIndexList rows = lstFilesToConvert->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const auto first =
        std::min_element(rows.cbegin(), rows.cend(),
                         [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return lstFilesToConvert->topLevelItem(first->row());
}

void TMainForm::btnRemoveClick()
{
    // Only the list changes; no file is touched on disk.
    qDeleteAll(lstFilesToConvert->selectedItems());
    UpdateControlsOnListChange();
}

void TMainForm::mniPlayClick()
{
    if (const QTreeWidgetItem* item = selectedItem()) {
        // A relative path is opened from the current folder, as the shell would.
        const QString path = GetItemFullPath(item);
        OpenWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), path, this);
    }
}

void TMainForm::mniOpenFolderClick()
{
    // As Play: the folder of a relative path is the one below the current folder.
    if (const QTreeWidgetItem* item = selectedItem())
        ExploreFolder(ExtractFilePath(absoluteFilePath(GetItemFullPath(item))), this);
}

void TMainForm::lstFilesToConvertDblClick()
{
    if (!lblAddFiles->isHidden())
        return;
    if (mniPlay->isEnabled())
        mniPlay->trigger();
}

void TMainForm::lstFilesToConvertKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mniPlay->isEnabled())
            mniPlay->trigger();
        break;
    case Qt::Key_Delete:
        // Runs the Remove command even while its button is disabled.
        btnRemoveClick();
        break;
    default:
        break;
    }
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused button, as on the desktop the design comes from. A push button
    // outside a dialog lets Enter pass, so the key arrives here.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain && button != nullptr && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::lstFilesToConvertSelectItem()
{
    const bool anySelected = lstFilesToConvert->selectionModel()->hasSelection();
    btnRemove->setEnabled(anySelected);
    mniRemove->setEnabled(btnRemove->isEnabled());
    mniPlay->setEnabled(anySelected);
    mniOpenFolder->setEnabled(mniPlay->isEnabled());
}

void TMainForm::rbOutputFolderClick()
{
    SetEditEnabled(edOutputFolder, rbOtherFolder->isChecked());
    btnBrowse->setEnabled(edOutputFolder->isEnabled());
}

void TMainForm::btnBrowseClick()
{
    const QString current = edOutputFolder->text();
    const QString initial = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Output folder:"), initial,
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        edOutputFolder->setText(QDir::toNativeSeparators(folder));
}
