#include "TProgressForm.h"

#include "CreateTaskbarProgress.h"
#include "ElidedLabel.h"
#include "FileNaming.h"
#include "ImageList.h"
#include "TMainForm.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

TProgressForm* ProgressForm = nullptr;

namespace {

// "." followed by the target format's name in lower case.
const QString OutputExtension = QStringLiteral(".mp3");
constexpr int FailedImageIndex = 2;

QString IncludeTrailingPathDelimiter(const QString& Folder)
{
    if (!Folder.isEmpty() && ExtractFilePath(Folder).size() == Folder.size())
        return Folder;
    return Folder + QDir::separator();
}

} // namespace

TProgressForm::TProgressForm(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    FormCreate();
}

void TProgressForm::FormCreate()
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Converting"));
    setFixedSize(385, 135);
    // The design font is 11 pixels high; the labels are laid out for it.
    QFont designFont = font();
    designFont.setPixelSize(11);
    setFont(designFont);

    auto* curFile = new ElidedLabel(QStringLiteral("lblCurFile"), this);
    // A long name is cut, never the count after it: "Long na... (3 of 12):".
    curFile->setUncutEnding(QRegularExpression(QStringLiteral(R"( \(\d+ of \d+\):$)")));
    lblCurFile = curFile;
    lblCurFile->setObjectName(QStringLiteral("lblCurFile"));
    lblCurFile->setGeometry(8, 8, 337, 13);

    // The percentages end at the bars' right edge and grow to the left, so "100%" always fits.
    const int percentageWidth = std::max(17, fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    lblCurFilePercentage = new QLabel(QStringLiteral("0%"), this);
    lblCurFilePercentage->setObjectName(QStringLiteral("lblCurFilePercentage"));
    lblCurFilePercentage->setGeometry(377 - percentageWidth, 8, percentageWidth, 13);
    lblCurFilePercentage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    pbCurFile = new QProgressBar(this);
    pbCurFile->setObjectName(QStringLiteral("pbCurFile"));
    pbCurFile->setGeometry(8, 27, 369, 16);
    pbCurFile->setRange(0, 100);
    pbCurFile->setValue(0);
    pbCurFile->setTextVisible(false);

    lblOverall = new QLabel(QStringLiteral("Overall progress:"), this);
    lblOverall->setObjectName(QStringLiteral("lblOverall"));
    lblOverall->move(8, 55);
    lblOverall->adjustSize();

    lblOverallPercentage = new QLabel(QStringLiteral("0%"), this);
    lblOverallPercentage->setObjectName(QStringLiteral("lblOverallPercentage"));
    lblOverallPercentage->setGeometry(377 - percentageWidth, 55, percentageWidth, 13);
    lblOverallPercentage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    pbOverall = new QProgressBar(this);
    pbOverall->setObjectName(QStringLiteral("pbOverall"));
    pbOverall->setGeometry(8, 74, 369, 16);
    pbOverall->setRange(0, 100);
    pbOverall->setValue(0);
    pbOverall->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(296, 99, 81, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TProgressForm::btnCancelClick);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TProgressForm::TimerTimer);
    Timer->start();

    FDone = false;
    Cancel = false;
}

void TProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The batch starts once the modal display runs its event loop, and only on the first showing.
    if (!FActivated) {
        FActivated = true;
        QTimer::singleShot(0, this, &TProgressForm::FormActivate);
    }
}

void TProgressForm::reject()
{
    btnCancel->click();
}

void TProgressForm::btnCancelClick()
{
    Cancel = true;
}

void TProgressForm::TimerTimer()
{
    if (!FDone)
        return;
    Timer->stop();
    done(QDialog::Accepted);
}

void TProgressForm::FormActivate()
{
    if (FDone)
        return;
    try {
        RunBatch();
    } catch (...) {
        // Nothing of the program throws; this is an allocation failure or worse. Let the window
        // close so the items not converted stay listed and the Convert command reports them.
        qCritical("The conversion batch stopped on an unexpected error.");
        FDone = true;
    }
}

void TProgressForm::RunBatch()
{
    QTreeWidget* list = MainForm->lstFilesToConvert;

    FProcessedFilesSize = 0;
    FTotalFileSize = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        FTotalFileSize += GetFileSizeByPath(GetItemFullPath(list->topLevelItem(i)));
    const int fileCount = list->topLevelItemCount();

    FTaskbarList = CreateTaskbarProgress(MainForm);
    {
        // The taskbar button leaves its progress state on every way out of the loop.
        const auto clearTaskbar = qScopeGuard([this] {
            if (FTaskbarList) {
                FTaskbarList->setNoProgress();
                FTaskbarList.reset();
            }
        });

        int index = 0;
        int counter = 1;
        while (index < list->topLevelItemCount() && !Cancel) {
            const QTreeWidgetItem* item = list->topLevelItem(index);
            const QString source = GetItemFullPath(item);
            const QString caption = item->text(0);

            QString destination = MainForm->rbSameFolder->isChecked()
                                      ? ReplaceExtension(source, OutputExtension)
                                      : IncludeTrailingPathDelimiter(MainForm->edOutputFolder->text()) +
                                            ReplaceExtension(caption, OutputExtension);
            destination = MakeUniqueFileName(destination);
            FCurFileSize = GetFileSizeByPath(source);
            lblCurFile->setText(QStringLiteral("%1 (%2 of %3):").arg(caption).arg(counter).arg(fileCount));

            if (MainForm->ConvertFile(source, destination, ProgressCallback)) {
                delete list->takeTopLevelItem(index);
                MainForm->UpdateControlsOnListChange();
                FSuccessfulOutputFolders.add(ExtractFilePath(destination));
            } else {
                QTreeWidgetItem* failed = list->topLevelItem(index);
                failed->setIcon(0, ImageList().at(FailedImageIndex));
                // The user sees why on the failed row.
                const QString reason = MainForm->LastConversionError().describe();
                for (int column = 0; column < list->columnCount(); ++column)
                    failed->setToolTip(column, reason);
                ++index;
            }
            FProcessedFilesSize += FCurFileSize;
            ++counter;
        }
    }
    FDone = true;
}
