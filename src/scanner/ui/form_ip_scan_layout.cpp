// The controls and menus of the scanner window, at their places in twips.
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scan_history.hpp"

#include "addressbook/ui/form_add_ip.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/scan_export_commands.hpp"
#include "ui_kit/background_picture.hpp"
#include "ui_kit/layout.hpp"
#include "window_commands/ui/link_label.hpp"
#include "window_commands/ui/window_commands.hpp"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace vorlan {

namespace {

constexpr int RefreshMs = 500;
constexpr int GraceMs = 5000;
// Ended workers are reaped this often while any is left.
constexpr int ReapMs = 200;

} // namespace

void FormIPScan::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("FormIPScanClient");
    setCentralWidget(central);

    // A press in the top strip over the "Ping" tab switches back to the monitor.
    background_ = new BackgroundPicture(central, ":/scanner/background.svg", [this](QPoint twips) {
        if (twips.x() < 2900 && twips.y() < 290) switchToMonitor();
    });
    background_->setObjectName("Picture2");
    Place(background_, 0, 0, 12015, 8055);

    QList<QWidget*> linkSurfaces{background_};
    linkSurfaces << AddGroupFrames(background_, {{"Command6", 75, 330, 11790, 7680, true},
                                                 {"Command1", 150, 420, 11640, 795, false},
                                                 {"Command2", 150, 1245, 2505, 6690, false},
                                                 {"Command5", 2820, 1245, 8985, 6690, false}});

    auto* addRange = PictureButton(background_, "Command3", ":/scanner/add.svg", "Add  IP G");
    auto* deleteRange = PictureButton(background_, "Command4", ":/scanner/delete.svg", "Delete IP G");
    addRange->setToolTip("Add a IP Group to the List");
    deleteRange->setToolTip("Delete the Selected IP Group from List");
    Place(addRange, 255, 510, 1095, 615);
    Place(deleteRange, 1455, 510, 1095, 615);
    addRangeButton_ = addRange;
    deleteRangeButton_ = deleteRange;

    buildRangeRow();

    buildScanButtons();
    rangeList_ = AddAddressList(background_, {240, 1320, 2295, 6495}, {0, 80, 2280, 6400}, 8.25);

    table_ = new ResultGrid(background_);
    Place(table_, 2925, 1320, 8775, 6540);
    connect(table_, &ResultGrid::userScrolled, this, &FormIPScan::userScrolled);
    connect(table_, &ResultGrid::rowMenuRequested, this, &FormIPScan::showRowMenu);

    linkLabel_ = AddLinkLabel(background_, {7680, 30, 4155, 255});

    for (QWidget* w :
         {static_cast<QWidget*>(firstField_), static_cast<QWidget*>(lastField_), static_cast<QWidget*>(rangeList_)})
        w->installEventFilter(this);
    windowCommands_ = new WindowCommands({.window = this,
                                          .linkLabel = linkLabel_,
                                          .linkSurfaces = linkSurfaces,
                                          .trackedControls = {firstField_, lastField_, rangeList_},
                                          .list = rangeList_,
                                          .pasteTarget = firstField_,
                                          .lastFocus = [this] { return lastFocus_; }},
                                         this);
    // The caption back on the status line (a stop, the finish, the pointer over
    // it): the refresh ticks stop finding "OK" there.
    connect(&windowCommands_->linkLabel(), &LinkLabel::captionRestored, this, [this] { run_.statusLineReplaced(); });
    exports_ = std::make_unique<ScanExport>(this, prompts_);

    buildTimers();

    central->setFixedSize(Px(11940), Px(8055));
}

// The field row: the range's two fields and the button that copies the first.
void FormIPScan::buildRangeRow() {
    // The field row: a locked white backdrop with "IP :", the two range fields and
    // "to" on it. Focus that the backdrop gets goes on to the second field.
    auto* backdrop = new QLineEdit(background_);
    backdrop->setObjectName("Text3");
    backdrop->setReadOnly(true);
    Place(backdrop, 2925, 525, 5320, 580);
    const QFont fieldFont = LayoutFont(12, false);
    auto caption = [&](const char* name, const char* text, int left, int width) {
        auto* label = new QLabel(text, background_);
        label->setObjectName(name);
        label->setFont(fieldFont);
        label->setAlignment(Qt::AlignCenter);
        SetColours(label, Qt::black, Qt::white);
        Place(label, left, 645, width, 360);
    };
    caption("Text9", "IP :", 3015, 465);
    caption("Text8", "to", 5610, 375);
    auto field = [&](const char* name, int left) {
        auto* f = new EntryField(background_);
        f->setObjectName(name);
        f->setFrame(false);
        f->setAlignment(Qt::AlignCenter);
        f->setMaxLength(15);
        f->setFont(fieldFont);
        SetColours(f, QColor(0, 0, 128), Qt::white);
        Place(f, left, 645, 2085, 360);
        return f;
    };
    firstField_ = field("TextIP", 3495);
    lastField_ = field("TextIP2", 6000);
    backdrop->setFocusProxy(lastField_);

    auto* copyField = new QPushButton("=", background_);
    copyField->setObjectName("Command8");
    copyField->setToolTip("Copy IP from Field1 to Field2");
    copyField->setFont(LayoutFont(8.25, true));
    Place(copyField, 8085, 855, 240, 240);
    copyFieldButton_ = copyField;
}

// Scan, Stop and the filter button.
void FormIPScan::buildScanButtons() {
    auto* start = PictureButton(background_, "CommandPing", ":/scanner/scan.svg", {});
    auto* stop = PictureButton(background_, "CommandStop", ":/scanner/stop.svg", {});
    auto* filter = PictureButton(background_, "Command7", ":/scanner/filter.svg", {});
    start->setToolTip("Start Scan");
    stop->setToolTip("Stop Current Scan");
    filter->setToolTip("Filter Scan Result");
    Place(start, 8365, 510, 1350, 615);
    Place(stop, 9840, 510, 1350, 615);
    Place(filter, 11300, 510, 420, 615);
    for (auto* b : {start, stop}) b->setIconSize(QSize(Px(1350) - 6, Px(615) - 6));
    filter->setIconSize(QSize(Px(420) - 6, Px(615) - 6));
    startButton_ = start;
    stopButton_ = stop;
    filterButton_ = filter;
    connect(start, &QToolButton::clicked, this, &FormIPScan::startCommand);
    connect(stop, &QToolButton::clicked, this, &FormIPScan::stopCommand);
    connect(filter, &QToolButton::clicked, this, &FormIPScan::showFilterMenu);
}

void FormIPScan::buildTimers() {
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName("Timer1");
    refreshTimer_->setInterval(RefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &FormIPScan::refreshStep);
    graceTimer_ = new QTimer(this);
    graceTimer_->setObjectName("Timer3");
    graceTimer_->setInterval(GraceMs);
    connect(graceTimer_, &QTimer::timeout, this, &FormIPScan::graceTick);
    reapTimer_ = new QTimer(this);
    reapTimer_->setObjectName("ReapTimer");
    reapTimer_->setInterval(ReapMs);
    connect(reapTimer_, &QTimer::timeout, this, &FormIPScan::reapWorkers);
}

void FormIPScan::buildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [bar](const char* name, const QString& title) { return AddMenu(bar, name, title); };

    const FileMenuHead head = AddFileMenuHead(bar);
    QMenu* file = head.menu;
    addRangeAction_ = head.addAddress;
    deleteRangeAction_ = head.deleteAddress;
    windowCommands_->wire(WindowCommands::Command::Website, head.website);
    connect(AddMenuItem(file, "mnuOptions", "Options", Qt::Key_F12), &QAction::triggered, this,
            &FormIPScan::showOptions);
    // The scan history: the setting is read again each time the menu opens, as
    // another copy of the program may have changed it.
    keepHistoryAction_ = AddMenuItem(file, "mnuKeepHistory", "Keep Scan History");
    keepHistoryAction_->setCheckable(true);
    keepHistoryAction_->setChecked(history_->keeping());
    connect(file, &QMenu::aboutToShow, this, [this] { keepHistoryAction_->setChecked(history_->keeping()); });
    connect(keepHistoryAction_, &QAction::triggered, this, [this](bool checked) { history_->setKeeping(checked); });
    // What hosts give on the local link (their own names, the hardware address the
    // probe confirmed) in the cells and exports; off, they show the reports alone.
    linkDetailsAction_ = AddMenuItem(file, "mnuLinkDetails", "Names and Hardware Addresses from the Local Link");
    linkDetailsAction_->setCheckable(true);
    linkDetailsAction_->setChecked(history_->showingLinkDetails());
    connect(file, &QMenu::aboutToShow, this, [this] {
        if (linkDetailsAction_->isChecked() == history_->showingLinkDetails()) return;
        linkDetailsAction_->setChecked(!linkDetailsAction_->isChecked());
        drawRows();
    });
    connect(linkDetailsAction_, &QAction::triggered, this, [this](bool checked) {
        history_->setShowingLinkDetails(checked);
        drawRows();
    });
    connect(AddMenuItem(file, "mnuClearHistory", "Clear Scan History"), &QAction::triggered, this,
            [this] { history_->clearCommand(); });
    // Checked while the scan repeats.
    repeatAction_ = AddMenuItem(file, "mnuScanRepeat", "Scan Again Every\u2026");
    repeatAction_->setCheckable(true);
    repeatAction_->setChecked(repeat_->interval() > 0);
    connect(repeatAction_, &QAction::triggered, this, [this] {
        repeat_->chooseCommand();
        repeatAction_->setChecked(repeat_->interval() > 0);
    });
    file->addSeparator();
    connect(AddMenuItem(file, "mnuExit", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this,
            &FormIPScan::quit);

    QMenu* edit = menu("mnuEdit", "&Edit");
    windowCommands_->wire(WindowCommands::Command::Copy,
                          AddMenuItem(edit, "mnuCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)));
    windowCommands_->wire(WindowCommands::Command::CopyList,
                          AddMenuItem(edit, "mnuCopyIP", "Copy IP List", Qt::Key_F4));
    edit->addSeparator();
    windowCommands_->wire(WindowCommands::Command::Paste,
                          AddMenuItem(edit, "mnuPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V)));
    edit->addSeparator();
    connect(AddMenuItem(edit, "mnuExportTxt", "Export IP Scan Result to Txt"), &QAction::triggered, this,
            [this] { exports_->exportText(run_.exportedSnapshot(), shownDetails()); });
    connect(AddMenuItem(edit, "mnuExportExcel", "Export IP Scan Result to Excel"), &QAction::triggered, this,
            [this] { exports_->exportWorkbook(run_.exportedSnapshot(), shownDetails()); });

    filterMenu_ = menu("mnuFilter", "&Filter");
    connect(AddMenuItem(filterMenu_, "mnuShowActive", "Show Active IP", Qt::Key_F7), &QAction::triggered, this,
            [this] { applyFilter(FilterMode::Active); });
    connect(AddMenuItem(filterMenu_, "mnuShowInactive", "Show Inactive IP", Qt::Key_F8), &QAction::triggered, this,
            [this] { applyFilter(FilterMode::Inactive); });
    filterMenu_->addSeparator();
    connect(AddMenuItem(filterMenu_, "mnuShowAll", "Show All", Qt::Key_F9), &QAction::triggered, this,
            [this] { applyFilter(FilterMode::All); });
    // Enabled once a finished scan was compared with the scan history.
    changesAction_ = AddMenuItem(filterMenu_, "mnuShowChanges", "Changes Only");
    changesAction_->setEnabled(false);
    connect(changesAction_, &QAction::triggered, this, &FormIPScan::applyChangesFilter);

    QMenu* help = menu("mnuHelp", "&Help");
    windowCommands_->wire(WindowCommands::Command::Help, AddMenuItem(help, "mnuHowToUse", "How to Use ?", Qt::Key_F1));
    help->addSeparator();
    windowCommands_->wire(WindowCommands::Command::About, AddMenuItem(help, "mnuAbout", "About Vorlan", Qt::Key_F5));
}

} // namespace vorlan
