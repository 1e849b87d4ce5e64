#pragma once

#include "OutputFolderList.h"
#include "TaskbarProgress.h"
#include "conversion/Batch/BatchProgress.h"
#include "conversion/Batch/BatchRunner.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal window that shows one batch: the current file and the whole batch, on its bars and
// on the taskbar button. The batch starts on first activation, inside the modal display, and runs
// on the runner's threads while this window's event loop keeps it painting; the window closes
// itself on the timer tick after the run. Afterwards Cancel tells whether the user stopped it and
// SuccessfulOutputFolders() which folders received MP3 files.
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    TProgressForm(QWidget* owner, BatchRunner& runner);

    const QStringList& SuccessfulOutputFolders() const { return FSuccessfulOutputFolders.folders(); }

    // Set by the Cancel button (or Esc), never cleared.
    bool Cancel = false;

    QLabel* lblCurFile = nullptr;
    QLabel* lblCurFilePercentage = nullptr;
    QProgressBar* pbCurFile = nullptr;
    QLabel* lblOverall = nullptr;
    QLabel* lblOverallPercentage = nullptr;
    QProgressBar* pbOverall = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Esc and any request to close the window press Cancel; the window closes only when done.
    void reject() override;

private:
    friend class TestProgressCallback;

    void FormCreate();
    void FormActivate();
    void btnCancelClick();
    void TimerTimer();
    void RunBatch();
    void fileStarted(int index);
    void fileFinished(int index, const ConversionResult& result);
    void batchFinished();
    // Shows Position of Size for the current file and the overall progress, on the bars, their
    // labels and the taskbar button.
    void ProgressCallback(std::int64_t position, std::int64_t size);

    // The sizes of the batch and the decoded part of the current file (FCurrentIndex).
    BatchProgress FProgress;
    int FCurrentIndex = -1;
    bool FDone = false;
    bool FActivated = false;
    OutputFolderList FSuccessfulOutputFolders;
    std::unique_ptr<TaskbarProgress> FTaskbarProgress;
    BatchRunner& FRunner;
};
