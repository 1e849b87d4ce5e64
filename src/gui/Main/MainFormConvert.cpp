#include "BatchRunner.h"
#include "FilePath.h"
#include "ImageList.h"
#include "OutputFolder.h"
#include "RelabelButtons.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "Vellmore.CommonGui.h"
#include "Vellmore.CustomMessageDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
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

// The warning Id, with Detail (what exactly went wrong) as a second paragraph when there is one.
void showWarning(QWidget* parent, TConvertString id, const QString& detail = {})
{
    QMessageBox box(QMessageBox::Warning, QMessageBox::tr("Warning"), loadStr(id), QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

// The other folder exists afterwards, created with its missing parents when needed; otherwise
// Reason names the folder and says why.
bool ensureOutputFolder(QString folder, QString& reason)
{
    if (folder.endsWith(u'/') || folder.endsWith(preferredPathDelimiter()))
        folder.chop(1);
    if (folder.isEmpty()) {
        reason = QCoreApplication::translate("TMainForm", "No folder is given under \"Other:\".");
        return false;
    }
    return createOutputFolder(folder, reason);
}

// The files named in the warning itself; the rest are in its details.
constexpr int NamedInWarning = 10;

// What the warning after a batch says below its text: how many files were converted, and each file
// left in List with the reason it failed.
void describeFilesLeft(QMessageBox& box, const QTreeWidget* list, int converted)
{
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        const QString reason = item->data(0, Qt::AccessibleDescriptionRole).toString();
        const QString name = QDir::toNativeSeparators(GetItemFullPath(item));
        lines.append(reason.isEmpty() ? name : QStringLiteral("%1: %2").arg(name, reason));
    }
    const auto total = converted + static_cast<int>(lines.size());
    const QString count =
        (total == 1 ? QCoreApplication::translate("TMainForm", "%1 of %2 file converted. Not converted:")
                    : QCoreApplication::translate("TMainForm", "%1 of %2 files converted. Not converted:"))
            .arg(converted)
            .arg(total);
    QStringList shown = lines.mid(0, NamedInWarning);
    if (lines.size() > NamedInWarning) {
        shown.append(QCoreApplication::translate("TMainForm", "... and %1 more (Show Details...)")
                         .arg(lines.size() - NamedInWarning));
        box.setDetailedText(lines.join(u'\n'));
    }
    box.setInformativeText(count + QStringLiteral("\n\n") + shown.join(u'\n'));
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
    QString reason;
    if (rbOtherFolder->isChecked() && !ensureOutputFolder(otherFolder, reason)) {
        showWarning(this, SCannotCreateOutputFolder, reason);
        return;
    }

    const BatchOutcome outcome = convertListedFiles(otherFolder);
    // Nothing is reported to a session that is ending.
    if (outcome.cancelled || closingForShutdown())
        return;
    if (lstFilesToConvert->topLevelItemCount() > 0) {
        QMessageBox warning(
            QMessageBox::Warning, QMessageBox::tr("Warning"),
            loadStr(outcome.outputFolders.isEmpty() ? SCannotConvertFiles : SSomeFilesNotConverted),
            QMessageBox::Ok, this);
        describeFilesLeft(warning, lstFilesToConvert, outcome.converted);
        warning.exec();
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
    int converted = 0;
    connect(&runner, &BatchRunner::fileFinished, this,
            [this, &items, &converted](int index, const ConversionResult& result) {
                converted += result.converted() ? 1 : 0;
                applyConversionResult(items.at(index), result);
            });

    TProgressForm progress(this, runner);
    FRunningBatch = &runner;
    const auto forgetBatch = qScopeGuard([this] { FRunningBatch = nullptr; });
    progress.exec();
    return {progress.Cancel, progress.SuccessfulOutputFolders(), converted};
}

void TMainForm::applyConversionResult(QTreeWidgetItem* item, const ConversionResult& result)
{
    if (result.converted()) {
        delete item;
        UpdateControlsOnListChange();
        return;
    }
    // A cancelled file did not fail: it keeps its ordinary image, and no reason.
    const bool cancelled = result.error.kind == ConversionError::Kind::Cancelled;
    item->setIcon(0, ImageList().at(cancelled ? iiAudioFile : iiFailed));
    const QString reason = cancelled ? QString() : result.error.describe();
    // Keyboard and screen-reader users learn the reason too.
    item->setData(0, Qt::AccessibleDescriptionRole, reason);
    setItemToolTip(item, reason);
}
