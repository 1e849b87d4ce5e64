// The main window's life: creation (captions, settings, audio library, command-line files),
// showing, closing and destruction (audio library freed, settings saved).

#include "TMainForm.h"

#include "CommandLine.h"
#include "ImageResource.h"
#include "Vellmore.CommonGui.h"
#include "platform/Settings/StoredSettings.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <chrono>

TMainForm::TMainForm(QWidget* parent) : TMainForm(QCoreApplication::arguments().mid(1), parent) {}

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    createControls();
    connectControls();
    FormCreate(arguments);
}

TMainForm::~TMainForm()
{
    FormDestroy();
    // The controls outlive this object's own members while QWidget tears them down; none of their
    // signals may reach the window then (the list's removals would update FListedPaths).
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void TMainForm::connectControls()
{
    connect(btnAddFiles, &QPushButton::clicked, this, &TMainForm::btnAddFilesClick);
    connect(btnRemove, &QPushButton::clicked, this, &TMainForm::btnRemoveClick);
    connect(btnWebSite, &QPushButton::clicked, this, &TMainForm::btnWebSiteClick);
    connect(btnAbout, &QPushButton::clicked, this, &TMainForm::btnAboutClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TMainForm::btnBrowseClick);
    connect(btnConvert, &QPushButton::clicked, this, &TMainForm::btnConvertClick);
    connect(mniPlay, &QAction::triggered, this, &TMainForm::mniPlayClick);
    connect(mniOpenFolder, &QAction::triggered, this, &TMainForm::mniOpenFolderClick);
    connect(mniRemove, &QAction::triggered, this, &TMainForm::btnRemoveClick);

    // The handler runs whenever a radio button becomes checked, also when the settings check one.
    for (QRadioButton* button : {rbSameFolder, rbOtherFolder})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                rbOutputFolderClick();
        });

    connect(lstFilesToConvert, &QTreeWidget::itemSelectionChanged, this,
            &TMainForm::lstFilesToConvertSelectItem);
    connect(lstFilesToConvert, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        PopupMenu->popup(lstFilesToConvert->viewport()->mapToGlobal(position));
    });
    QAbstractItemModel* model = lstFilesToConvert->model();
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    forgetRows(first, last);
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FListedPaths.clear(); });

    // Clicks on the list's empty area and on the hints, and the list's keys.
    lstFilesToConvert->installEventFilter(this);
    lstFilesToConvert->viewport()->installEventFilter(this);
    lblAddFiles->installEventFilter(this);
    lblDropFilesTip->installEventFilter(this);
}

void TMainForm::FormCreate(const QStringList& arguments)
{
    FRandom.seed(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));

    btnWebSite->setText(QStringLiteral("More Features"));
    FWebSiteButtonClicked = false;

    // The banner stays hidden; the window loses its height.
    pnlHighEndAudioConversion->hide();
    setFixedSize(width(), height() - pnlMain->y());
    pnlMain->move(pnlMain->x(), 0);
    placeOnScreen();

    // The application's name, not its display name: on X11 Qt adds a display name to every
    // window's caption ("Warning — Quenby"), and the captions are to read as given.
    QCoreApplication::setApplicationName(QStringLiteral("Quenby"));
    lblFilesToConvert->setText(QStringLiteral("FLAC") + lblFilesToConvert->text());
    lblFilesToConvert->adjustSize();
    setWindowTitle(QCoreApplication::applicationName());
    // The program's own picture, from the list's resources, for the title bar and the task switcher.
    QGuiApplication::setWindowIcon(imageResource(QLatin1StringView("quenby")));

    LoadSettings();

    FAppPath = QCoreApplication::applicationDirPath() + u'/';
    // Without the library or its plug-in the program still starts, and each conversion then
    // reports that its source cannot be read.
    FAudioLibrary = std::make_unique<AudioLibrarySession>(FAppPath, SourceFormats::Flac);

    btnConvert->setText(btnConvert->text() + QStringLiteral("MP3"));
    OpenDialog->setNameFilter(QStringLiteral("FLAC Audio (*.flac)"));

    // Last, so that every file enters a list whose settings are loaded and library is open.
    // The options were answered before the window was made; what is left are files and folders.
    for (const QString& path : parseCommandLine(arguments).paths)
        AddPath(path);
}

void TMainForm::FormDestroy()
{
    FAudioLibrary.reset();
    SaveSettings();
}

void TMainForm::showEvent(QShowEvent* event)
{
    // FormShow: from now on files and folders may be dropped on the window.
    setAcceptDrops(true);
    QWidget::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    // Whatever the prompt's answer, the window closes.
    event->accept();
}

void TMainForm::closeForShutdown()
{
    FClosingForShutdown = true;
    // The batch's conversions end and remove their unfinished files before the program does.
    if (FRunningBatch != nullptr)
        FRunningBatch->cancel();
    close();
    SaveSettings();
    QCoreApplication::exit(0);
}

void TMainForm::LoadSettings()
{
    const StoredSettings stored = loadStoredSettings(GetDefaultOutputFolder());
    // Checking "Other:" runs rbOutputFolderClick; "Same" is already checked and then runs nothing.
    if (stored.sameFolder)
        rbSameFolder->setChecked(true);
    else
        rbOtherFolder->setChecked(true);
    edOutputFolder->setText(stored.outputFolder);
    // Wraps like the stored 32-bit count would, instead of overflowing.
    FUseCount = static_cast<qint32>(static_cast<quint32>(stored.useCount) + 1U);
}

void TMainForm::SaveSettings()
{
    saveStoredSettings({rbSameFolder->isChecked(), edOutputFolder->text(), FUseCount});
}
