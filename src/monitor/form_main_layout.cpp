// The controls and menus of the monitor window, at their places in twips.
#include "monitor/form_main.hpp"

#include "monitor/reply_surface.hpp"
#include "periphery/qt_text.hpp"
#include "periphery/twips.hpp"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>

namespace vorlan {

namespace {

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// The fonts the window was laid out with, mapped onto fonts that Debian carries and
// whose widths are close: Liberation Sans has the metrics of the usual sans faces.
QFont LayoutFont(double points, bool bold) {
    QFont font;
    font.setFamilies({"Liberation Sans", "Arimo", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    return font;
}

void SetColours(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText}) p.setColor(role, text);
    for (auto role : {QPalette::Base, QPalette::Window}) p.setColor(role, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The background picture with the two window tabs; a press in its top strip over
// the "IP Scanner" tab switches windows.
class BackgroundPicture : public QWidget {
public:
    BackgroundPicture(QWidget* parent, std::function<void()> onScannerTab)
        : QWidget(parent), renderer_(QStringLiteral(":/monitor/background.svg")),
          onScannerTab_(std::move(onScannerTab)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (cache_.size() != size()) {
            cache_ = QPixmap(size());
            cache_.fill(QColor(96, 104, 120));
            QPainter cachePainter(&cache_);
            renderer_.render(&cachePainter, QRectF(QPointF(0, 0), QSizeF(size())));
        }
        painter.drawPixmap(0, 0, cache_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        const int x = Twips(p.x()), y = Twips(p.y());
        if (x > 3000 && x < 5800 && y < 290) onScannerTab_();
    }

private:
    QSvgRenderer renderer_;
    QPixmap cache_;
    std::function<void()> onScannerTab_;
};

QToolButton* PictureButton(QWidget* parent, const char* name, const QString& picture, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon(picture));
    b->setText(caption);
    b->setAutoRaise(false);
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    return b;
}

} // namespace

void FormMain::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("FormMainClient");
    setCentralWidget(central);

    auto* background = new BackgroundPicture(central, [this] { switchToScanner(); });
    picture1_ = background;
    picture1_->setObjectName("Picture1");
    Place(picture1_, 0, 0, 12015, 8055);

    // Raised frames behind the groups; they hand any focus on to Text4.
    text4_ = new QLineEdit(picture1_);
    text4_->setObjectName("Text4");
    Place(text4_, 60, 7950, 15, 15);
    struct Frame {
        const char* name;
        int l, t, w, h;
    };
    for (const Frame& f : {Frame{"Command6", 75, 330, 11790, 7680}, Frame{"Command1", 150, 420, 11640, 795},
                           Frame{"Command2", 150, 1260, 2505, 6675}, Frame{"Command5", 2820, 1260, 8985, 6675}}) {
        auto* b = new QPushButton(picture1_);
        b->setObjectName(f.name);
        b->setFocusProxy(text4_);
        Place(b, f.l, f.t, f.w, f.h);
    }

    text3_ = new QLineEdit(picture1_);
    text3_->setObjectName("Text3");
    text3_->setReadOnly(true);
    Place(text3_, 2925, 525, 3015, 580);

    textIP_ = new QLineEdit(picture1_);
    textIP_->setObjectName("TextIP");
    textIP_->setFrame(false);
    textIP_->setAlignment(Qt::AlignCenter);
    textIP_->setMaxLength(40);
    textIP_->setFont(LayoutFont(13.5, false));
    SetColours(textIP_, QColor(0, 0, 192), Qt::white);
    Place(textIP_, 3045, 645, 2775, 390);
    text3_->setFocusProxy(textIP_);

    auto* ping = PictureButton(picture1_, "CommandPing", ":/monitor/ping.svg", {});
    auto* stop = PictureButton(picture1_, "CommandStop", ":/monitor/stop.svg", {});
    auto* ipconfig = PictureButton(picture1_, "CommandIpconfig", ":/monitor/ipconfig.svg", {});
    auto* add = PictureButton(picture1_, "Command3", ":/monitor/add.svg", "Add  IP");
    auto* del = PictureButton(picture1_, "Command4", ":/monitor/delete.svg", "Delete IP");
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

    auto* picture3 = new QWidget(picture1_);
    picture3->setObjectName("Picture3");
    SetColours(picture3, Qt::black, Qt::white);
    Place(picture3, 255, 1350, 2295, 6495);
    list1_ = new QListWidget(picture3);
    list1_->setObjectName("List1");
    list1_->setFrameShape(QFrame::NoFrame);
    list1_->setFont(LayoutFont(9.75, false));
    Place(list1_, 0, 80, 2230, 6270);

    text11_ = new QFrame(picture1_);
    text11_->setObjectName("Text11");
    SetColours(text11_, QColor(192, 192, 192), QColor(128, 128, 128));
    Place(text11_, 2925, 1350, 8775, 6495);
    text12_ = new ReplySurface(text11_);
    text12_->setObjectName("Text12");
    text12_->setFont(LayoutFont(9.75, true));
    SetColours(text12_, QColor(192, 192, 192), QColor(128, 128, 128));
    Place(text12_, 50, 0, 6015, 6495);
    vScroll1_ = new QScrollBar(Qt::Vertical, text11_);
    vScroll1_->setObjectName("VScroll1");
    vScroll1_->setRange(0, 0);
    Place(vScroll1_, 8430, 0, 280, 6430);
    connect(vScroll1_, &QScrollBar::valueChanged, this,
            [this](int value) { text12_->setTopTwips(-LineTwips * value); });

    text1_ = new QPlainTextEdit(picture1_);
    text1_->setObjectName("Text1");
    text1_->setReadOnly(true);
    Place(text1_, 2925, 1350, 8775, 6495);
    text1_->hide();

    auto statsBox = [this](const char* name, int l, int t, int w, int h) {
        auto* box = new QPlainTextEdit(picture1_);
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
    text5_ = statsBox("Text5", 9135, 1650, 1150, 3955);
    text6_ = statsBox("Text6", 10335, 1650, 1035, 5255);

    auto* console = new QWidget(picture1_);
    console->setObjectName("Text111");
    SetColours(console, Qt::black, QColor(192, 192, 192));
    Place(console, 2925, 510, 8775, 7335);
    console->hide();

    text2_ = new QLabel(picture1_);
    text2_->setObjectName("Text2");
    text2_->setAlignment(Qt::AlignCenter);
    text2_->setCursor(Qt::PointingHandCursor);
    text2_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette linkPalette = text2_->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    text2_->setPalette(linkPalette);
    Place(text2_, 6240, 30, 3435, 255);

    for (QWidget* w : {static_cast<QWidget*>(textIP_), static_cast<QWidget*>(text5_), static_cast<QWidget*>(text6_),
                       static_cast<QWidget*>(list1_)})
        w->installEventFilter(this);
    connect(textIP_, &QLineEdit::returnPressed, this, &FormMain::pingCommand);

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setInterval(StartInterval);
    connect(timer1_, &QTimer::timeout, this, &FormMain::tick);

    central->setFixedSize(Px(11940), Px(8055));
}

void FormMain::buildMenus() {
    QMenuBar* bar = menuBar();
    // The style draws separators two pixels high in a near-white line, which hides
    // the ones at either end of a menu; give them room and a visible line.
    bar->setStyleSheet("QMenu::separator { height: 1px; background: #a0a0a0; margin: 3px 4px; }");
    auto menu = [bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(name);
        m->setSeparatorsCollapsible(false); // the separators at either end belong to the look
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& caption, const QKeySequence& key = {}) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };

    QMenu* file = menu("mnuFile", "&File");
    item(file, "mnuAddIP", "Add IP Address", Qt::Key_F2);
    item(file, "mnuDelIP", "Delete Seleted IP", Qt::Key_F3);
    file->addSeparator();
    item(file, "mnuWebsite", "Goto Our Website", Qt::Key_F11);
    file->addSeparator();
    connect(item(file, "mnuExit", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this,
            &FormMain::quit);

    QMenu* edit = menu("mnuEdit", "&Edit");
    edit->addSeparator();
    item(edit, "mnuCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    item(edit, "mnuCopyIP", "Copy IP List", Qt::Key_F4);
    connect(item(edit, "mnuCopyPing", "Copy Ping Result", Qt::Key_F5), &QAction::triggered, this,
            &FormMain::copyPingResult);
    item(edit, "mnuCopyIPconfig", "Copy IPconfig Result", Qt::Key_F6);
    edit->addSeparator();
    item(edit, "mnuPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));

    QMenu* operate = menu("mnuOperate", "&Operate");
    connect(item(operate, "mnuPing", "Ping", Qt::Key_F7), &QAction::triggered, this, &FormMain::pingCommand);
    connect(item(operate, "mnuStop", "Stop", Qt::Key_F8), &QAction::triggered, this, &FormMain::stopCommand);
    operate->addSeparator();
    item(operate, "mnuIPconfig", "IPcopfig", Qt::Key_F9);

    menu("mnuExportPing", "&Auto.Save.Ping.Log"); // its items come from the ping log

    QMenu* interval = menu("mnuPingInterval", "&Ping.Interval");
    interval->addSeparator();
    for (size_t i = 0; i < IntervalItems.size(); ++i) {
        QAction* a = item(interval, IntervalItems[i].name, IntervalItems[i].caption);
        a->setCheckable(true);
        a->setChecked(IntervalItems[i].milliseconds == StartInterval);
        connect(a, &QAction::triggered, this, [this, i] { chooseInterval(i); });
        intervalActions_[i] = a;
    }
    interval->addSeparator();

    QMenu* sizes = menu("mnuSendBufSize", "&Send.Buffer.Size");
    sizes->addSeparator();
    for (size_t i = 0; i < SizeItems.size(); ++i) {
        QAction* a = item(sizes, SizeItems[i].name, SizeItems[i].caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { chooseSize(i); });
        sizeActions_[i] = a;
    }
    sizes->addSeparator();
    mnubm1_ = item(sizes, "mnubm1", ToQString(MultiSizeCaption(StartMultiSizes)));
    mnubm1_->setCheckable(true);
    connect(mnubm1_, &QAction::triggered, this, &FormMain::chooseMultiSize);
    connect(item(sizes, "mnubm2", "Multi Buffer Size Setting"), &QAction::triggered, this,
            &FormMain::openMultiBufferDialog);
    sizes->addSeparator();

    QMenu* times = menu("mnuTimes", "Ping.&Times");
    times->addSeparator();
    for (size_t i = 0; i < CountItems.size(); ++i) {
        if (CountItems[i].count == 0) times->addSeparator();
        QAction* a = item(times, CountItems[i].name, CountItems[i].caption);
        a->setCheckable(true);
        a->setChecked(CountItems[i].count == 0);
        connect(a, &QAction::triggered, this, [this, i] { chooseCount(i); });
        countActions_[i] = a;
    }

    QMenu* help = menu("mnuHelp", "&Help");
    help->addSeparator();
    item(help, "mnuHowToUse", "How to Use ?", Qt::Key_F1);
    help->addSeparator();
    item(help, "mnuAbout", "About Vorlan", Qt::Key_F12);
}

} // namespace vorlan
