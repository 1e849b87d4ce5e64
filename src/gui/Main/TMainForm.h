#pragma once

#include "ItemToolTip.h"
#include "conversion/Batch/AudioLibrarySession.h"
#include "conversion/Batch/BatchRunner.h"
#include "conversion/Conversion/ConversionJob.h"
#include "conversion/FileAdmission/ListedPaths.h"
#include "conversion/FileAdmission/SourceGathering.h"

#include <QWidget>

#include <memory>
#include <random>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window: the list of files to convert and the commands around it. Its controls carry
// the object names the tests look for; the window owns the audio library for the life of the
// process (opened in FormCreate, freed in FormDestroy).
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Lists the program's arguments as QCoreApplication gives them.
    explicit TMainForm(QWidget* parent = nullptr);
    // Lists Arguments, the command line after the program's name, as files and folders (options
    // already answered); names as the system's bytes (programArguments in NativePath.h).
    explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Replaces the clock seed of the first-run prompt's draw, so that tests know what it shows.
    void seedRandom(std::mt19937::result_type seed) { FRandom.seed(seed); }

    void UpdateControlsOnListChange();

    // Converts every listed file in the progress window; converted items leave the list, failed
    // ones are marked. OtherFolder is used when "Other:" is chosen and exists.
    struct BatchOutcome
    {
        bool cancelled = false;
        QStringList outputFolders; // the folders that received MP3 files
    };
    BatchOutcome convertListedFiles(const QString& otherFolder);

    // Ends the program's window on a request from outside it (a signal, a logout): the window
    // closes as its close box closes it, minus the first-run prompt, which must not hold up a
    // logout; the settings are written at once, since the session may end the process soon after;
    // and every event loop ends, a dialog's included, so the program returns from its main loop.
    // A batch under way is cancelled first and its temporary file removed.
    void closeForShutdown();
    bool closingForShutdown() const { return FClosingForShutdown; }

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
    void dropEvent(QDropEvent* event) override; // the dropped-files handler
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's design: every control at its place, in its initial state.
    void createControls();
    void createPopupMenu();
    void placeOnScreen();
    void connectControls();
    void FormCreate(const QStringList& arguments);
    void FormDestroy();
    void FormClose();

    // Settings
    void LoadSettings();
    void SaveSettings();

    // File list
    // A path from outside (the command line, a drop): a folder adds the FLAC files directly in it.
    void AddPath(const QString& path);
    // Items for the sources the gatherer (SourceGathering.h) took, at the end of the list.
    void addListItems(const QList<GatheredSource>& sources);
    void btnAddFilesClick();
    void lstFilesToConvertClick();
    // Keeps FListedPaths equal to the list's paths whoever removes the items (Remove, the batch).
    void forgetRows(int first, int last);

    // Commands
    void btnRemoveClick();
    void mniPlayClick();
    void mniOpenFolderClick();
    void lstFilesToConvertDblClick();
    void lstFilesToConvertKeyDown(int key);
    void lstFilesToConvertSelectItem();
    QTreeWidgetItem* selectedItem() const; // the first selected item in list order
    void rbOutputFolderClick();
    void btnBrowseClick();

    // Convert command and completion report
    void btnConvertClick();
    // Converted items leave the list; failed ones are marked and say why.
    void applyConversionResult(QTreeWidgetItem* item, const ConversionResult& result);

    // Product page and About box
    void btnWebSiteClick();
    void OpenProductPage(const QString& medium, const QString& content);
    void btnAboutClick();

    QString FAppPath;
    std::unique_ptr<AudioLibrarySession> FAudioLibrary;
    BatchRunner* FRunningBatch = nullptr; // while the progress window shows a batch
    bool FWebSiteButtonClicked = false;
    bool FClosingForShutdown = false;
    qint32 FUseCount = 0;
    ListedPaths FListedPaths; // the full path of every item, for the duplicate test
    QFileDialog* OpenDialog = nullptr;
    std::mt19937 FRandom; // seeded from the clock at creation; the first-run prompt draws from it
};

// The path the item was added with, kept in its FullPathRole data.
QString GetItemFullPath(const QTreeWidgetItem* item);
inline constexpr int FullPathRole = Qt::UserRole;
// The tooltips of the items of List: lines of 80 characters of the tooltip's font at most, and
// never wider than the screen that shows the list.
ItemToolTip itemToolTips(const QWidget* list);
// Shows the item's whole path, and Reason (why it failed) when given, as the item's tooltip.
void setItemToolTip(QTreeWidgetItem* item, const QString& reason, ItemToolTip& toolTips);
