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

QString LoadStr(TConvertString Id)
{
    return QCoreApplication::translate("TMainForm", ConvertStrings[Id - SCannotCreateOutputFolder]);
}

void ShowWarning(QWidget* Parent, TConvertString Id)
{
    QMessageBox::warning(Parent, QMessageBox::tr("Warning"), LoadStr(Id));
}

// The other folder exists afterwards, created with its missing parents when needed.
bool EnsureOutputFolder(QString Folder)
{
    if (Folder.endsWith(u'/') || Folder.endsWith(QDir::separator()))
        Folder.chop(1);
    if (Folder.isEmpty())
        return false;
    return QFileInfo(Folder).isDir() || QDir().mkpath(Folder);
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
    if (rbOtherFolder->isChecked() && !EnsureOutputFolder(edOutputFolder->text())) {
        ShowWarning(this, SCannotCreateOutputFolder);
        return;
    }

    const std::unique_ptr<TProgressForm> progress(new TProgressForm(this));
    ProgressForm = progress.get();
    const auto forgetProgressForm = qScopeGuard([] { ProgressForm = nullptr; });
    progress->exec();

    if (progress->Cancel)
        return;
    if (lstFilesToConvert->topLevelItemCount() > 0) {
        ShowWarning(this, progress->SuccessfulOutputFolders().isEmpty() ? SCannotConvertFiles
                                                                        : SSomeFilesNotConverted);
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
    for (const QString& folder : progress->SuccessfulOutputFolders())
        ExploreFolder(folder);
}
