#include "TProgressForm.h"

#include "CreateTaskbarProgress.h"
#include "ElidedLabel.h"
#include "conversion/Conversion/FileSize.h"
#include "platform/Paths/FilePath.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

TProgressForm::TProgressForm(QWidget* owner, BatchRunner& runner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FRunner(runner)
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
    FRunner.cancel();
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
    QList<std::int64_t> sizes;
    for (const ConversionRequest& request : FRunner.requests())
        sizes.append(GetFileSizeByPath(request.source));
    FProgress = BatchProgress(sizes);

    FTaskbarProgress = createTaskbarProgress(parentWidget() != nullptr ? parentWidget() : this);
    connect(&FRunner, &BatchRunner::fileStarted, this, &TProgressForm::fileStarted);
    connect(&FRunner, &BatchRunner::fileProgress, this, [this](int index, qint64 position, qint64 size) {
        if (index == FCurrentIndex)
            ProgressCallback(position, size);
    });
    connect(&FRunner, &BatchRunner::fileFinished, this, &TProgressForm::fileFinished);
    connect(&FRunner, &BatchRunner::finished, this, &TProgressForm::batchFinished);
    if (FRunner.requests().isEmpty()) {
        batchFinished();
        return;
    }
    FRunner.start();
}

void TProgressForm::fileStarted(int index)
{
    const QString source = FRunner.requests().at(index).source;
    FCurrentIndex = index;
    // Measured again: what counts for the current file is its size when its conversion starts.
    FProgress.setSize(index, GetFileSizeByPath(source));
    FProgress.fileStarted(index);
    lblCurFile->setText(QStringLiteral("%1 (%2 of %3):")
                            .arg(ExtractFileName(source))
                            .arg(index + 1)
                            .arg(FRunner.requests().size()));
}

void TProgressForm::fileFinished(int index, const ConversionResult& result)
{
    if (result.converted())
        FSuccessfulOutputFolders.add(ExtractFilePath(result.destination));
    FProgress.fileFinished(index);
}

void TProgressForm::batchFinished()
{
    // The taskbar button leaves its progress state on every way out of the batch.
    if (FTaskbarProgress) {
        FTaskbarProgress->setNoProgress();
        FTaskbarProgress.reset();
    }
    FDone = true;
}
