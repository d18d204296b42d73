// The controls and menus of the monitor window, at their places in twips.
#include "monitor/ui/form_main.hpp"

#include "console/ui/console_panel.hpp"
#include "monitor/ui/chart_window.hpp"
#include "monitor/ui/reply_surface.hpp"
#include "ui_kit/background_picture.hpp"
#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/twips.hpp"
#include "window_commands/ui/window_commands.hpp"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace vorlan {

void FormMain::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("FormMainClient");
    setCentralWidget(central);

    // A press in the top strip over the "IP Scanner" tab switches windows.
    background_ = new BackgroundPicture(central, ":/monitor/background.svg", [this](QPoint twips) {
        if (twips.x() > 3000 && twips.x() < 5800 && twips.y() < 290) switchToScanner();
    });
    background_->setObjectName("Picture1");
    Place(background_, 0, 0, 12015, 8055);

    QList<QWidget*> linkSurfaces{this, background_};
    linkSurfaces << AddGroupFrames(background_, {{"Command6", 75, 330, 11790, 7680, true},
                                                 {"Command1", 150, 420, 11640, 795, false},
                                                 {"Command2", 150, 1260, 2505, 6675, true},
                                                 {"Command5", 2820, 1260, 8985, 6675, false}});

    auto* addressFrame = new QLineEdit(background_);
    addressFrame->setObjectName("Text3");
    addressFrame->setReadOnly(true);
    Place(addressFrame, 2925, 525, 3015, 580);

    addressField_ = new QLineEdit(background_);
    addressField_->setObjectName("TextIP");
    addressField_->setFrame(false);
    addressField_->setAlignment(Qt::AlignCenter);
    addressField_->setMaxLength(40);
    addressField_->setFont(LayoutFont(13.5, false));
    SetColours(addressField_, QColor(0, 0, 192), Qt::white);
    Place(addressField_, 3045, 645, 2775, 390);
    addressFrame->setFocusProxy(addressField_);

    auto* ping = PictureButton(background_, "CommandPing", ":/monitor/ping.svg", {});
    auto* stop = PictureButton(background_, "CommandStop", ":/monitor/stop.svg", {});
    auto* ipconfig = PictureButton(background_, "CommandIpconfig", ":/monitor/ipconfig.svg", {});
    auto* add = PictureButton(background_, "Command3", ":/monitor/add.svg", "Add  IP");
    auto* del = PictureButton(background_, "Command4", ":/monitor/delete.svg", "Delete IP");
    addAddressButton_ = add;
    deleteAddressButton_ = del;
    Place(ping, 6045, 510, 1500, 615);
    Place(stop, 7620, 510, 1500, 615);
    Place(ipconfig, 9375, 510, 2295, 615);
    Place(add, 255, 510, 1095, 615);
    Place(del, 1455, 510, 1095, 615);
    for (auto* b : {ping, stop}) b->setIconSize(QSize(Px(1500) - 6, Px(615) - 6));
    ipconfig->setIconSize(QSize(Px(2295) - 6, Px(615) - 6));
    add->setToolTip("Add a IP Address or Host Name to the List");
    del->setToolTip("Delete the Selected IP from List");
    connect(ping, &QToolButton::clicked, this, &FormMain::pingCommand);
    connect(stop, &QToolButton::clicked, this, &FormMain::stopCommand);

    addressList_ = AddAddressList(background_, {255, 1350, 2295, 6495}, {0, 80, 2230, 6270}, 9.75);

    buildReplyArea();
    buildStatistics();

    consolePanel_ = new ConsolePanel(background_); // hidden until opened
    Place(consolePanel_, 2925, 510, 8775, 7335);
    connect(ipconfig, &QToolButton::clicked, consolePanel_, &ConsolePanel::open);

    linkLabel_ = AddLinkLabel(background_, {6240, 30, 3435, 255});

    for (QWidget* w : {static_cast<QWidget*>(addressField_), static_cast<QWidget*>(statisticsLabels_),
                       static_cast<QWidget*>(statisticsValues_), static_cast<QWidget*>(addressList_)})
        w->installEventFilter(this);
    connect(addressField_, &QLineEdit::returnPressed, this, &FormMain::pingCommand);

    windowCommands_ =
        new WindowCommands({.window = this,
                            .linkLabel = linkLabel_,
                            .linkSurfaces = linkSurfaces,
                            .trackedControls = {addressField_, statisticsLabels_, statisticsValues_, addressList_},
                            .list = addressList_,
                            .pasteTarget = addressField_,
                            .lastFocus = [this] { return lastFocusName_; }},
                           this);

    runTimer_ = new QTimer(this);
    runTimer_->setObjectName("Timer1");
    runTimer_->setInterval(StartInterval);
    connect(runTimer_, &QTimer::timeout, this, &FormMain::tick);

    central->setFixedSize(Px(11940), Px(8055));
}

// The reply list with its scroll bar, and the hidden text box behind it.
void FormMain::buildReplyArea() {
    replyFrame_ = new QFrame(background_);
    replyFrame_->setObjectName("Text11");
    SetColours(replyFrame_, QColor(192, 192, 192), QColor(128, 128, 128));
    Place(replyFrame_, 2925, 1350, 8775, 6495);
    replySurface_ = new ReplySurface(replyFrame_);
    replySurface_->setObjectName("Text12");
    replySurface_->setFont(LayoutFont(9.75, true));
    SetColours(replySurface_, QColor(192, 192, 192), QColor(128, 128, 128));
    Place(replySurface_, 50, 0, 6015, 6495);
    replyScrollBar_ = new QScrollBar(Qt::Vertical, replyFrame_);
    replyScrollBar_->setObjectName("VScroll1");
    replyScrollBar_->setRange(0, 0);
    Place(replyScrollBar_, 8430, 0, 280, 6430);
    connect(replyScrollBar_, &QScrollBar::valueChanged, this,
            [this](int value) { replySurface_->setTopTwips(-LineTwips * value); });

    ipconfigText_ = new QPlainTextEdit(background_);
    ipconfigText_->setObjectName("Text1");
    ipconfigText_->setReadOnly(true);
    Place(ipconfigText_, 2925, 1350, 8775, 6495);
    ipconfigText_->hide();
}

// The statistics panel: its labels and its values.
void FormMain::buildStatistics() {
    auto statsBox = [this](const char* name, int l, int t, int w, int h) {
        auto* box = new QPlainTextEdit(background_);
        box->setObjectName(name);
        box->setReadOnly(true);
        box->setFrameShape(QFrame::NoFrame);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // long host names too
        box->setFont(LayoutFont(9.75, true));
        box->document()->setDocumentMargin(2);
        SetColours(box, QColor(192, 192, 192), QColor(128, 128, 128));
        Place(box, l, t, w, h);
        return box;
    };
    statisticsLabels_ = statsBox("Text5", 9135, 1650, 1150, 3955);
    statisticsValues_ = statsBox("Text6", 10335, 1650, 1035, 5255);
}

void FormMain::buildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [bar](const char* name, const QString& title) { return AddMenu(bar, name, title); };

    const FileMenuHead head = AddFileMenuHead(bar);
    QMenu* file = head.menu;
    addAddressAction_ = head.addAddress;
    deleteAddressAction_ = head.deleteAddress;
    windowCommands_->wire(WindowCommands::Command::Website, head.website);
    connect(AddMenuItem(file, "mnuExit", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this,
            &FormMain::quit);

    QMenu* edit = menu("mnuEdit", "&Edit");
    edit->addSeparator();
    windowCommands_->wire(WindowCommands::Command::Copy,
                          AddMenuItem(edit, "mnuCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)));
    windowCommands_->wire(WindowCommands::Command::CopyList,
                          AddMenuItem(edit, "mnuCopyIP", "Copy IP List", Qt::Key_F4));
    connect(AddMenuItem(edit, "mnuCopyPing", "Copy Ping Result", Qt::Key_F5), &QAction::triggered, this,
            &FormMain::copyPingResult);
    connect(AddMenuItem(edit, "mnuCopyIPconfig", "Copy IPconfig Result", Qt::Key_F6), &QAction::triggered,
            consolePanel_, &ConsolePanel::copyResult);
    edit->addSeparator();
    windowCommands_->wire(WindowCommands::Command::Paste,
                          AddMenuItem(edit, "mnuPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V)));

    QMenu* operate = menu("mnuOperate", "&Operate");
    connect(AddMenuItem(operate, "mnuPing", "Ping", Qt::Key_F7), &QAction::triggered, this, &FormMain::pingCommand);
    connect(AddMenuItem(operate, "mnuStop", "Stop", Qt::Key_F8), &QAction::triggered, this, &FormMain::stopCommand);
    operate->addSeparator();
    // "IPcopfig" on purpose: the caption users know, not a typo to fix.
    connect(AddMenuItem(operate, "mnuIPconfig", "IPcopfig", Qt::Key_F9), &QAction::triggered, consolePanel_,
            &ConsolePanel::open);
    // The latency chart's window and the desktop notices, both off at the start.
    operate->addSeparator();
    QAction* chartItem = AddMenuItem(operate, "mnuChart", "Latency Chart");
    chartItem->setCheckable(true);
    connect(chartItem, &QAction::toggled, this, [this](bool on) { chart_->showWindow(on, this); });
    connect(chart_.get(), &MonitorChart::windowClosed, chartItem, [chartItem] { chartItem->setChecked(false); });
    QAction* noticeItem = AddMenuItem(operate, "mnuNotify", "Desktop Notice When the Host Goes Down or Comes Back");
    noticeItem->setCheckable(true);
    connect(noticeItem, &QAction::toggled, this, [this](bool on) { chart_->setNoticesOn(on); });

    logMenu_ = menu("mnuExportPing", "&Auto.Save.ping.Log"); // its items come from the ping log

    QMenu* interval = menu("mnuPingInterval", "&Ping.Interval");
    interval->addSeparator();
    for (size_t i = 0; i < IntervalItems.size(); ++i) {
        QAction* a = AddMenuItem(interval, IntervalItems[i].name, IntervalItems[i].caption);
        a->setCheckable(true);
        a->setChecked(IntervalItems[i].milliseconds == StartInterval);
        connect(a, &QAction::triggered, this, [this, i] { chooseInterval(i); });
        intervalActions_[i] = a;
    }
    interval->addSeparator();

    QMenu* sizes = menu("mnuSendBufSize", "&Send.Buffer.Size");
    sizes->addSeparator();
    for (size_t i = 0; i < SizeItems.size(); ++i) {
        QAction* a = AddMenuItem(sizes, SizeItems[i].name, SizeItems[i].caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { chooseSize(i); });
        sizeActions_[i] = a;
    }
    sizes->addSeparator();
    multiSizeAction_ = AddMenuItem(sizes, "mnubm1", ToQString(MultiSizeCaption(StartMultiSizes)));
    multiSizeAction_->setCheckable(true);
    connect(multiSizeAction_, &QAction::triggered, this, &FormMain::chooseMultiSize);
    connect(AddMenuItem(sizes, "mnubm2", "Multi Buffer Size Setting"), &QAction::triggered, this,
            &FormMain::openMultiBufferDialog);
    sizes->addSeparator();

    QMenu* times = menu("mnuTimes", "Ping.&Times");
    times->addSeparator();
    for (size_t i = 0; i < CountItems.size(); ++i) {
        if (CountItems[i].count == 0) times->addSeparator();
        QAction* a = AddMenuItem(times, CountItems[i].name, CountItems[i].caption);
        a->setCheckable(true);
        a->setChecked(CountItems[i].count == 0);
        connect(a, &QAction::triggered, this, [this, i] { chooseCount(i); });
        countActions_[i] = a;
    }

    QMenu* help = menu("mnuHelp", "&Help");
    help->addSeparator();
    windowCommands_->wire(WindowCommands::Command::Help, AddMenuItem(help, "mnuHowToUse", "How to Use ?", Qt::Key_F1));
    help->addSeparator();
    windowCommands_->wire(WindowCommands::Command::About, AddMenuItem(help, "mnuAbout", "About Vorlan", Qt::Key_F12));
}

} // namespace vorlan
