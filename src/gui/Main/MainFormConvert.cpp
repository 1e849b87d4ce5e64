#include "BatchRunner.h"
#include "FileNaming.h"
#include "FilePath.h"
#include "ImageList.h"
#include "RelabelButtons.h"
#include "TMainForm.h"
#include "TProgressForm.h"
#include "Vellmore.CommonGui.h"
#include "Vellmore.CustomMessageDialog.h"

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

QString LoadStr(TConvertString Id)
{
    return QCoreApplication::translate("TMainForm", ConvertStrings[Id - SCannotCreateOutputFolder]);
}

// The warning Id, with Detail (what exactly went wrong) as a second paragraph when there is one.
void ShowWarning(QWidget* Parent, TConvertString Id, const QString& Detail = {})
{
    QMessageBox box(QMessageBox::Warning, QMessageBox::tr("Warning"), LoadStr(Id), QMessageBox::Ok, Parent);
    box.setInformativeText(Detail);
    box.exec();
}

// The other folder exists afterwards, created with its missing parents when needed; otherwise
// Reason names the folder and says why.
bool EnsureOutputFolder(QString Folder, QString& Reason)
{
    if (Folder.endsWith(u'/') || Folder.endsWith(PreferredPathDelimiter()))
        Folder.chop(1);
    if (Folder.isEmpty()) {
        Reason = QCoreApplication::translate("TMainForm", "No folder is given under \"Other:\".");
        return false;
    }
    return CreateOutputFolder(Folder, Reason);
}

// The reasons the files left in List failed, each once, one per line.
QString FailureReasons(const QTreeWidget* List)
{
    QStringList reasons;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QString reason = List->topLevelItem(i)->data(0, Qt::AccessibleDescriptionRole).toString();
        if (!reason.isEmpty() && !reasons.contains(reason))
            reasons.append(reason);
    }
    return reasons.join(u'\n');
}

// Places the dialog's controls before it is shown, so that their positions can be read.
void LayOutNow(QWidget* Dialog)
{
    Dialog->adjustSize();
    if (Dialog->layout() != nullptr)
        Dialog->layout()->activate();
    // Parents come before their children, so each inner layout works in its final area.
    for (QWidget* child : Dialog->findChildren<QWidget*>())
        if (child->layout() != nullptr)
            child->layout()->activate();
}

} // namespace

void RelabelButtons(const QFontMetrics& Metrics, QWidget* FirstButton, QWidget* SecondButton,
                    const QString& FirstCaption, const QString& SecondCaption)
{
    auto* first = qobject_cast<QAbstractButton*>(FirstButton);
    auto* second = qobject_cast<QAbstractButton*>(SecondButton);
    if (first == nullptr || second == nullptr)
        return;
    first->setText(FirstCaption);
    second->setText(SecondCaption);
    if (first->x() >= second->x())
        return;

    // Widths are fixed, so that a layout placing the buttons again for their new captions keeps them.
    const int width =
        std::max(CalcButtonWidth(Metrics, FirstCaption), CalcButtonWidth(Metrics, SecondCaption));
    if (first->width() >= width && second->width() >= width) {
        first->setFixedWidth(first->width());
        second->setFixedWidth(second->width());
        return;
    }
    const int firstRight = first->x() + first->width();
    first->setFixedWidth(width);
    first->move(firstRight - width, first->y());
    second->setFixedWidth(width);
}

void TMainForm::btnConvertClick()
{
    const QString otherFolder = ExpandHomeFolder(edOutputFolder->text());
    QString reason;
    if (rbOtherFolder->isChecked() && !EnsureOutputFolder(otherFolder, reason)) {
        ShowWarning(this, SCannotCreateOutputFolder, reason);
        return;
    }

    const BatchOutcome outcome = ConvertListedFiles(otherFolder);
    // Nothing is reported to a session that is ending.
    if (outcome.cancelled || closingForShutdown())
        return;
    if (lstFilesToConvert->topLevelItemCount() > 0) {
        ShowWarning(this, outcome.outputFolders.isEmpty() ? SCannotConvertFiles : SSomeFilesNotConverted,
                    FailureReasons(lstFilesToConvert));
        return;
    }

    QMessageBox report(QMessageBox::NoIcon, QMessageBox::tr("Information"), LoadStr(SConversionCompleted),
                       QMessageBox::Yes | QMessageBox::No, this);
    report.setDefaultButton(QMessageBox::Yes);
    report.setEscapeButton(QMessageBox::No);
    // Some desktops give Yes and No pictures; the report's buttons carry captions only.
    for (QAbstractButton* button : report.buttons())
        button->setIcon(QIcon());
    LayOutNow(&report);
    RelabelButtons(report.fontMetrics(), report.button(QMessageBox::Yes), report.button(QMessageBox::No),
                   LoadStr(SShowFiles), LoadStr(SClose));
    if (report.exec() != QMessageBox::Yes)
        return;
    for (const QString& folder : outcome.outputFolders)
        ExploreFolder(folder);
}

TMainForm::BatchOutcome TMainForm::ConvertListedFiles(const QString& OtherFolder)
{
    // The batch takes the list as it is now; the progress window is modal, so it stays that way.
    QList<QTreeWidgetItem*> items;
    QList<GatheredSource> sources;
    for (int i = 0; i < lstFilesToConvert->topLevelItemCount(); ++i) {
        items.append(lstFilesToConvert->topLevelItem(i));
        sources.append({GetItemFullPath(items.back()), QString()});
    }
    BatchSettings settings;
    settings.output = {rbSameFolder->isChecked(), OtherFolder};
    BatchRunner runner(sources, settings);
    connect(&runner, &BatchRunner::fileFinished, this,
            [this, &items](int Index, const ConversionResult& Result) {
                ApplyConversionResult(items.at(Index), Result);
            });

    TProgressForm progress(this, runner);
    FRunningBatch = &runner;
    const auto forgetBatch = qScopeGuard([this] { FRunningBatch = nullptr; });
    progress.exec();
    return {progress.Cancel, progress.SuccessfulOutputFolders()};
}

void TMainForm::ApplyConversionResult(QTreeWidgetItem* Item, const ConversionResult& Result)
{
    if (Result.converted()) {
        delete Item;
        UpdateControlsOnListChange();
        return;
    }
    Item->setIcon(0, ImageList().at(iiFailed));
    const QString reason = Result.error.describe();
    // Keyboard and screen-reader users learn the reason too.
    Item->setData(0, Qt::AccessibleDescriptionRole, reason);
    SetItemToolTip(Item, reason);
}
