#pragma once

#include "ConversionJob.h"

#include <QWidget>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window: the list of files to convert and the commands around it. Its controls carry
// the object names the tests and the batch window look for; the window owns the audio library for
// the life of the process (opened in FormCreate, freed in FormDestroy).
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Converts one file with the core conversion job; the reason of the last failure is kept for
    // the list item's tooltip.
    bool ConvertFile(const QString& Source, const QString& Destination, TProgressProc ProgressProc);
    const ConversionError& LastConversionError() const { return FLastConversionError; }

    void UpdateControlsOnListChange();

    // Controls, named as in the window's design.
    QWidget* pnlHighEndAudioConversion = nullptr;
    QWidget* pnlMain = nullptr;
    QLabel* lblFilesToConvert = nullptr;
    QTreeWidget* lstFilesToConvert = nullptr;
    QLabel* lblAddFiles = nullptr;
    QLabel* lblDropFilesTip = nullptr;
    QPushButton* btnAddFiles = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnWebSite = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* btnAbout = nullptr;
    QGroupBox* gbOutputFolder = nullptr;
    QRadioButton* rbSameFolder = nullptr;
    QRadioButton* rbOtherFolder = nullptr;
    QLineEdit* edOutputFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnConvert = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* mniPlay = nullptr;
    QAction* mniOpenFolder = nullptr;
    QAction* mniSeparator = nullptr;
    QAction* mniRemove = nullptr;

protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;   // the dropped-files handler
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormClose();

    // Settings
    void LoadSettings();
    void SaveSettings();

    // File list
    void AddPath(const QString& Path);
    void AddFolder(const QString& Folder);
    void AddFile(const QString& FileName);
    void btnAddFilesClick();
    void lstFilesToConvertClick();

    // Commands
    void btnRemoveClick();
    void mniPlayClick();
    void mniOpenFolderClick();
    void lstFilesToConvertDblClick();
    void lstFilesToConvertSelectItem();
    void rbOutputFolderClick();
    void btnBrowseClick();

    // Convert command and completion report
    void btnConvertClick();

    // Product page and About box
    void btnWebSiteClick();
    void OpenProductPage(const QString& Medium, const QString& Content);
    void btnAboutClick();

    QString FRegistryKey;
    QString FAppPath;
    bool FWebSiteButtonClicked = false;
    qint32 FUseCount = 0;
    ConversionError FLastConversionError;
    // (the listed-path set, the open-file dialog and other private state are added here)
};

// The item's folder part (sub-item 0, column "Location") followed by its caption.
QString GetItemFullPath(const QTreeWidgetItem* Item);

extern TMainForm* MainForm;
