// The main window's design: controls, captions and places at 96 dots per inch, as the window is
// before FormCreate composes its captions and loads the settings.

#include "ImageList.h"
#include "TMainForm.h"
#include "Vellmore.CommonGui.h"

#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The window is fixed at this size and has no layouts, so a control that moves or grows needs its
// neighbours' numbers changed by hand. The right edge they share is 433, which leaves the same 8
// pixel margin as on the left: the list's buttons end at 343 + 90, the group box at 8 + 425,
// Convert at 321 + 112.
constexpr int DesignWidth = 441;
constexpr int DesignHeight = 416;
// The design's font is 11 pixels high; the platform's own UI face at that size keeps every
// caption inside its control.
constexpr int FontPixelSize = 11;
constexpr int AddFilesHintPixelSize = 16;
const QColor HintColor(0x6D, 0x6D, 0x6D);

// Sets a position but no size, so Qt fits the control to its contents when it is first shown. The
// coordinates are relative to the control's parent, not to the window.
template <typename Control> Control* place(Control* control, const char* name, int left, int top)
{
    control->setObjectName(QLatin1StringView(name));
    control->move(left, top);
    return control;
}

template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1StringView(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                        int width, int height)
{
    auto* button = place(new QPushButton(caption, parent), name, left, top, width, height);
    // Enter on a focused button is handled by keyPressEvent, not by Qt's auto-default mechanism.
    button->setAutoDefault(false);
    return button;
}

// A hint is a sibling of the list, created after it and therefore stacked above it. At 24 to 321
// it sits 16 pixels inside each side of the list, which spans 8 to 337. Clicks on it do not reach
// the list, so eventFilter handles the hints as well.
QLabel* makeHint(QWidget* parent, const char* name, const QString& text, int top, int pixelSize)
{
    auto* hint = place(new QLabel(text, parent), name, 24, top, 297, 23);
    hint->setAlignment(Qt::AlignCenter);
    // Without this a label paints no background, and the white set below would have no effect.
    hint->setAutoFillBackground(true);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, HintColor);
    hint->setPalette(palette);
    QFont font = hint->font();
    font.setPixelSize(pixelSize);
    hint->setFont(font);
    return hint;
}

} // namespace

// Every control gets a Qt parent, which deletes it, so the pointers kept here own nothing. Order
// matters: a panel comes before its children, and the tab order after all the controls it links.
void TMainForm::createControls()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("MainForm"));
    QFont windowFont = font();
    windowFont.setPixelSize(FontPixelSize);
    // Set before the children exist, so that they inherit it and makeHint changes only the size.
    setFont(windowFont);
    setFixedSize(DesignWidth, DesignHeight);

    auto* banner = new QFrame(this);
    pnlHighEndAudioConversion = place(banner, "pnlHighEndAudioConversion", 8, 8, 425, 56);
    banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    banner->setAutoFillBackground(true);
    QPalette bannerPalette = banner->palette();
    bannerPalette.setColor(QPalette::Window, QColor(27, 87, 121));
    banner->setPalette(bannerPalette);

    // Starts where the banner ends, at 8 + 56 = 64. Its children count from here: the list's top
    // of 27 is 91 in the window.
    pnlMain = place(new QWidget(this), "pnlMain", 0, 64, 441, 353);

    lblFilesToConvert =
        place(new QLabel(QStringLiteral(" files to convert:"), pnlMain), "lblFilesToConvert", 8, 8);

    lstFilesToConvert = place(new QTreeWidget(pnlMain), "lstFilesToConvert", 8, 27, 329, 217);
    lstFilesToConvert->setAccessibleName(QStringLiteral("Files to convert"));
    lstFilesToConvert->setColumnCount(2);
    lstFilesToConvert->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Location")});
    // Keeps Location at its own width instead of stretching it: 170 + 140 = 310 of the list's 329
    // pixels.
    lstFilesToConvert->header()->setStretchLastSection(false);
    lstFilesToConvert->header()->setSectionsMovable(false);
    lstFilesToConvert->setColumnWidth(0, 170);
    lstFilesToConvert->setColumnWidth(1, 140);
    // Remove acts on all the selected rows, while Play and Open Containing Folder take the topmost
    // one.
    lstFilesToConvert->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // selectedItem relies on this: selectedRows returns only rows selected in every column.
    lstFilesToConvert->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFilesToConvert->setAllColumnsShowFocus(true);
    lstFilesToConvert->setRootIsDecorated(false);
    lstFilesToConvert->setItemsExpandable(false);
    lstFilesToConvert->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order they were added, which is also the order in which the batch takes
    // them.
    lstFilesToConvert->setSortingEnabled(false);
    lstFilesToConvert->setUniformRowHeights(true);
    lstFilesToConvert->setIconSize(QSize(16, 16));
    lstFilesToConvert->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette listPalette = lstFilesToConvert->palette();
    // Base and text are fixed together; with only one of them set, a dark desktop theme could make
    // the names unreadable. The hints' white matches this base.
    listPalette.setColor(QPalette::Base, Qt::white);
    listPalette.setColor(QPalette::Text, Qt::black);
    lstFilesToConvert->setPalette(listPalette);

    lblAddFiles =
        makeHint(pnlMain, "lblAddFiles", QStringLiteral("Add files to convert"), 122, AddFilesHintPixelSize);
    lblDropFilesTip = makeHint(pnlMain, "lblDropFilesTip", QStringLiteral("You can simply drop files here"),
                               148, FontPixelSize);

    const QList<QIcon>& images = ImageList();
    btnAddFiles = makeButton(pnlMain, "btnAddFiles", QStringLiteral("Add..."), 343, 27, 90, 25);
    btnAddFiles->setIcon(images.at(iiAdd));
    btnRemove = makeButton(pnlMain, "btnRemove", QStringLiteral("Remove"), 343, 58, 90, 25);
    btnRemove->setIcon(images.at(iiRemove));
    // The list starts with nothing selected; lstFilesToConvertSelectItem enables the button later.
    btnRemove->setEnabled(false);
    btnWebSite = makeButton(pnlMain, "btnWebSite", QString(), 343, 97, 90, 25);
    // Occupies exactly the place of btnWebSite, so only one of the two can be visible at a time.
    // The explicit hide keeps this one out of sight when the window is shown.
    btnAdvanced = makeButton(pnlMain, "btnAdvanced", QStringLiteral("Settings..."), 343, 97, 90, 25);
    btnAdvanced->setIcon(images.at(iiAdvanced));
    btnAdvanced->hide();
    btnAbout = makeButton(pnlMain, "btnAbout", QStringLiteral("About"), 343, 128, 90, 25);

    gbOutputFolder =
        place(new QGroupBox(QStringLiteral("Output folder"), pnlMain), "gbOutputFolder", 8, 250, 425, 61);
    rbSameFolder =
        place(new QRadioButton(QStringLiteral("Same"), gbOutputFolder), "rbSameFolder", 12, 24, 56, 17);
    rbSameFolder->setAccessibleName(QStringLiteral("Same folder as the source"));
    // The two radio buttons exclude each other because they share the group box as parent. The
    // disabled edit and browse button below match this choice, and rbOutputFolderClick keeps them
    // in step afterwards.
    rbSameFolder->setChecked(true);
    rbOtherFolder =
        place(new QRadioButton(QStringLiteral("Other:"), gbOutputFolder), "rbOtherFolder", 71, 24, 55, 17);
    rbOtherFolder->setAccessibleName(QStringLiteral("Other folder"));
    edOutputFolder = place(new QLineEdit(gbOutputFolder), "edOutputFolder", 132, 22, 254, 21);
    edOutputFolder->setAccessibleName(QStringLiteral("Output folder"));
    SetEditEnabled(edOutputFolder, false);
    btnBrowse = makeButton(gbOutputFolder, "btnBrowse", QStringLiteral("..."), 392, 22, 18, 21);
    // The caption is only dots, which would tell a screen-reader user nothing.
    btnBrowse->setAccessibleName(QStringLiteral("Choose the output folder"));
    btnBrowse->setEnabled(false);

    btnConvert = makeButton(pnlMain, "btnConvert", QStringLiteral("Convert to "), 321, 317, 112, 25);
    btnConvert->setIcon(images.at(iiConvert));
    // Disabled while the list is empty; UpdateControlsOnListChange enables it once there is an
    // item.
    btnConvert->setEnabled(false);

    // Keyboard order: the list, its buttons, the output folder, then Convert.
    setTabOrder(lstFilesToConvert, btnAddFiles);
    // Each call puts its second control right after its first, so the calls must follow the chain
    // from start to end. A control inserted into the chain needs both of its links.
    setTabOrder(btnAddFiles, btnRemove);
    setTabOrder(btnRemove, btnWebSite);
    setTabOrder(btnWebSite, btnAbout);
    setTabOrder(btnAbout, rbSameFolder);
    setTabOrder(rbSameFolder, rbOtherFolder);
    setTabOrder(rbOtherFolder, edOutputFolder);
    setTabOrder(edOutputFolder, btnBrowse);
    setTabOrder(btnBrowse, btnConvert);

    createPopupMenu();

    OpenDialog = new QFileDialog(this, QStringLiteral("Add Files"));
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Allows several files at once but no folders, which btnAddFilesClick counts on when it adds
    // the paths without a scan.
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
}

void TMainForm::placeOnScreen()
{
    const QScreen* display = screen();
    if (display == nullptr)
        return;
    // Centred on the screen's free area. At a large scale the window can be taller or wider than
    // that area; it then hangs from the area's top left corner, so that its title bar stays on
    // the screen. A window's position is that of its frame, title bar included.
    const QRect available = display->availableGeometry();
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(available.center());
    // On a free area of 800 by 400 at the origin, a frame of 441 by 446 would be centred at left
    // 179, top -23; the maximum keeps 179 and raises the top to 0.
    move(std::max(placed.left(), available.left()), std::max(placed.top(), available.top()));
}

void TMainForm::createPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    mniPlay = PopupMenu->addAction(QStringLiteral("Play"));
    mniPlay->setObjectName(QStringLiteral("mniPlay"));
    QFont bold = mniPlay->font();
    bold.setBold(true);
    mniPlay->setFont(bold);
    PopupMenu->setDefaultAction(mniPlay);
    mniOpenFolder = PopupMenu->addAction(QStringLiteral("Open Containing Folder"));
    mniOpenFolder->setObjectName(QStringLiteral("mniOpenFolder"));
    mniSeparator = PopupMenu->addSeparator();
    mniSeparator->setObjectName(QStringLiteral("mniSeparator"));
    mniRemove = PopupMenu->addAction(QStringLiteral("Remove"));
    mniRemove->setObjectName(QStringLiteral("mniRemove"));
    // Nothing is selected yet. Double click and Enter on the list also check whether mniPlay is
    // enabled, so this state governs more than the menu.
    for (QAction* action : {mniPlay, mniOpenFolder, mniRemove})
        action->setEnabled(false);
}
