#pragma once

#include "OutputFolderList.h"
#include "TaskbarProgress.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal window that converts the main window's whole file list in one batch. The batch runs
// on first activation, inside the modal display; the window closes itself on the timer tick after
// the run. Afterwards Cancel tells whether the user stopped it and SuccessfulOutputFolders() which
// folders received MP3 files; converted items have left the list, failed ones are marked.
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget* Owner);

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
    friend void ProgressCallback(std::int64_t Position, std::int64_t Size, bool& Cancel);
    friend class TestProgressCallback;

    void FormCreate();
    void FormActivate();
    void btnCancelClick();
    void TimerTimer();
    void RunBatch();

    std::int64_t FProcessedFilesSize = 0;
    std::int64_t FCurFileSize = 0;
    std::int64_t FTotalFileSize = 0;
    bool FDone = false;
    bool FActivated = false;
    OutputFolderList FSuccessfulOutputFolders;
    std::unique_ptr<TaskbarProgress> FTaskbarList;
};

// The progress callback of the batch: shows Position of Size for the current file and the
// overall progress on ProgressForm, processes pending events, and hands back its Cancel flag.
void ProgressCallback(std::int64_t Position, std::int64_t Size, bool& Cancel);

// The window running the current batch; set by the Convert command before showing it.
extern TProgressForm* ProgressForm;
