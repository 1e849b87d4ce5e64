#include "ImageList.h"
#include "RelabelButtons.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "Vellmore.CommonGui.h"
#include "Vellmore.CustomMessageDialog.h"
#include "conversion/Batch/BatchRunner.h"
#include "conversion/Conversion/OutputFolder.h"
#include "platform/Paths/FilePath.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// The Convert command's texts under their string-table identifiers; translated where shown.
enum TConvertString
{
    SCannotCreateOutputFolder = 65173,
    SConversionCompleted = 65174,
    SCannotConvertFiles = 65175,
    SSomeFilesNotConverted = 65176,
    SShowFiles = 65177,
    SClose = 65178,
};

constexpr const char* ConvertStrings[] = {
    QT_TRANSLATE_NOOP("TMainForm", "Cannot create the output folder."),
    QT_TRANSLATE_NOOP("TMainForm", "The conversion completed successfully."),
    QT_TRANSLATE_NOOP("TMainForm", "Cannot convert the files."),
    QT_TRANSLATE_NOOP("TMainForm", "Some files were not converted."),
    QT_TRANSLATE_NOOP("TMainForm", "Show Files"),
    QT_TRANSLATE_NOOP("TMainForm", "Close"),
};

QString loadStr(TConvertString id)
{
    return QCoreApplication::translate("TMainForm", ConvertStrings[id - SCannotCreateOutputFolder]);
}

// The warning Id alone, with one OK button, as every warning of the window reads.
void showWarning(QWidget* parent, TConvertString id)
{
    QMessageBox box(QMessageBox::Warning, QMessageBox::tr("Warning"), loadStr(id), QMessageBox::Ok, parent);
    box.exec();
}

// The other folder exists afterwards, created with its missing parents when needed.
bool ensureOutputFolder(QString folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(preferredPathDelimiter()))
        folder.chop(1);
    return !folder.isEmpty() && createOutputFolder(Path(folder));
}

// Places the dialog's controls before it is shown, so that their positions can be read.
void layOutNow(QWidget* dialog)
{
    dialog->adjustSize();
    if (dialog->layout() != nullptr)
        dialog->layout()->activate();
    // Parents come before their children, so each inner layout works in its final area.
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (child->layout() != nullptr)
            child->layout()->activate();
}

} // namespace

void TMainForm::btnConvertClick()
{
    const QString otherFolder = expandHomeFolder(edOutputFolder->text());
    if (rbOtherFolder->isChecked() && !ensureOutputFolder(otherFolder)) {
        showWarning(this, SCannotCreateOutputFolder);
        return;
    }

    const BatchOutcome outcome = convertListedFiles(otherFolder);
    // Nothing is reported to a session that is ending.
    if (outcome.cancelled || closingForShutdown())
        return;
    // The list shows each file left with the failure image, and its reason on the tooltip and to
    // screen readers; the box says only how the batch ended.
    if (lstFilesToConvert->topLevelItemCount() > 0) {
        showWarning(this, outcome.outputFolders.isEmpty() ? SCannotConvertFiles : SSomeFilesNotConverted);
        return;
    }

    QMessageBox report(QMessageBox::NoIcon, QMessageBox::tr("Information"), loadStr(SConversionCompleted),
                       QMessageBox::Yes | QMessageBox::No, this);
    report.setDefaultButton(QMessageBox::Yes);
    report.setEscapeButton(QMessageBox::No);
    // Some desktops give Yes and No pictures; the report's buttons carry captions only.
    for (QAbstractButton* button : report.buttons())
        button->setIcon(QIcon());
    layOutNow(&report);
    RelabelButtons(report.fontMetrics(), report.button(QMessageBox::Yes), report.button(QMessageBox::No),
                   loadStr(SShowFiles), loadStr(SClose));
    if (report.exec() != QMessageBox::Yes)
        return;
    for (const QString& folder : outcome.outputFolders)
        ExploreFolder(folder);
}

TMainForm::BatchOutcome TMainForm::convertListedFiles(const QString& otherFolder)
{
    // The batch takes the list as it is now; the progress window is modal, so it stays that way.
    QList<QTreeWidgetItem*> items;
    QList<GatheredSource> sources;
    for (int i = 0; i < lstFilesToConvert->topLevelItemCount(); ++i) {
        items.append(lstFilesToConvert->topLevelItem(i));
        sources.append({GetItemFullPath(items.back()), QString()});
    }
    // The window's design: one file after another, the next free number for a name that is taken.
    BatchSettings settings;
    settings.output = {rbSameFolder->isChecked(), otherFolder};
    BatchRunner runner(planConversions(sources, settings), 1);
    connect(&runner, &BatchRunner::fileFinished, this,
            [this, &items](int index, const ConversionResult& result) {
                applyConversionResult(items.at(index), result);
            });

    TProgressForm progress(this, runner);
    FRunningBatch = &runner;
    const auto forgetBatch = qScopeGuard([this] { FRunningBatch = nullptr; });
    progress.exec();
    return {progress.Cancel, progress.SuccessfulOutputFolders()};
}

void TMainForm::applyConversionResult(QTreeWidgetItem* item, const ConversionResult& result)
{
    if (result.converted()) {
        delete item;
        UpdateControlsOnListChange();
        return;
    }
    // A cancelled file is marked as a failed one; its reason says that it was cancelled.
    item->setIcon(0, ImageList().at(iiFailed));
    const QString reason = result.error.describe();
    // Keyboard and screen-reader users learn the reason too.
    item->setData(0, Qt::AccessibleDescriptionRole, reason);
    ItemToolTip toolTips = itemToolTips(lstFilesToConvert);
    setItemToolTip(item, reason, toolTips);
}
